/*
 * Describes the context menu as plain data that the engine code turns into actions. itemsFor
 * builds the groups in a fixed order, and isEnabled and textOf describe each item. Offering the
 * inspector depends on a flag shared by the whole file. It starts true in builds without NDEBUG,
 * and offerInspector sets it for the rest of the run; nothing here clears it.
 */
#include "web/contextmenu.h"

#include <QCoreApplication>

namespace
{
#ifdef NDEBUG
bool inspectorOn = false;
#else
bool inspectorOn = true;
#endif

// Separators go only between groups, never first or last. For a link over an image this gives
// CopyLink, OpenLink, Separator, CopyImage, SaveImage.
void addGroup(QVector<ContextMenu::Item> &items, std::initializer_list<ContextMenu::Item> group)
{
    if (!items.isEmpty())
        items.append(ContextMenu::Separator);
    items.append(group);
}
} // namespace

QVector<ContextMenu::Item> ContextMenu::itemsFor(const Target &target, bool withInspector)
{
    QVector<Item> items;
    // An editable target takes the whole edit group even without a selection; isEnabled then greys
    // out Cut and Copy.
    if (target.editable)
        addGroup(items, {Cut, Copy, Paste, SelectAll});
    else if (target.hasSelection)
        addGroup(items, {Copy});
    if (!target.link.isEmpty())
        addGroup(items, {CopyLink, OpenLink});
    if (!target.image.isEmpty())
        addGroup(items, {CopyImage, SaveImage});
    if (withInspector)
        addGroup(items, {Inspect});
    // A target with nothing on it, and no inspector, gives an empty list.
    return items;
}

bool ContextMenu::isEnabled(Item item, const Target &target)
{
    switch (item) {
    case Cut:
    case Copy:
        return target.hasSelection;
    case Paste:
        return target.canPaste;
    default:
        // All other items are always enabled, and Separator never is.
        return item != Separator;
    }
}

QString ContextMenu::textOf(Item item)
{
    // QT_TRANSLATE_NOOP only marks the texts for extraction; the lookup happens in translate
    // below, under the same context.
    const char *text = "";
    switch (item) {
    case Cut:
        text = QT_TRANSLATE_NOOP("ContextMenu", "剪切");
        break;
    case Copy:
        text = QT_TRANSLATE_NOOP("ContextMenu", "复制");
        break;
    case Paste:
        text = QT_TRANSLATE_NOOP("ContextMenu", "粘贴");
        break;
    case SelectAll:
        text = QT_TRANSLATE_NOOP("ContextMenu", "全选");
        break;
    case CopyLink:
        text = QT_TRANSLATE_NOOP("ContextMenu", "复制链接地址");
        break;
    case OpenLink:
        text = QT_TRANSLATE_NOOP("ContextMenu", "在浏览器中打开");
        break;
    case CopyImage:
        text = QT_TRANSLATE_NOOP("ContextMenu", "复制图片");
        break;
    case SaveImage:
        text = QT_TRANSLATE_NOOP("ContextMenu", "图片另存为");
        break;
    case Inspect:
        text = QT_TRANSLATE_NOOP("ContextMenu", "检查元素");
        break;
    case Separator:
        break;
    }
    return QCoreApplication::translate("ContextMenu", text);
}

void ContextMenu::offerInspector()
{
    inspectorOn = true;
}

bool ContextMenu::inspectorOffered()
{
    return inspectorOn;
}
