#pragma once

#include <QString>
#include <QUrl>
#include <QVector>

// The items of the page's context menu, decided once for every engine from what lies under
// the pointer: an input gets 剪切/复制/粘贴/全选, selected text 复制, a link 复制链接地址 and
// 在浏览器中打开, an image 复制图片 and 图片另存为. Where the inspector is offered it comes last.
// Nothing under the pointer and nothing to inspect gives no menu at all.
class ContextMenu
{
public:
    // What the engine's hit test found at the pointer.
    struct Target {
        bool editable = false;     // an input, a text area or editable content
        bool hasSelection = false; // text is selected there
        bool canPaste = false;     // the clipboard holds something an input takes
        QUrl link;
        QUrl image;
    };

    enum Item {
        Cut,
        Copy,
        Paste,
        SelectAll,
        CopyLink,
        OpenLink,
        CopyImage,
        SaveImage,
        Inspect,
        Separator,
    };

    // The menu's items from top to bottom, groups divided by separators.
    static QVector<Item> itemsFor(const Target &target, bool withInspector);
    // Whether an item can be chosen: cutting and copying need a selection, pasting something
    // to paste.
    static bool isEnabled(Item item, const Target &target);
    static QString textOf(Item item);

    // The inspector is offered in debug builds, and in any build once the user has opened the
    // debug address dialog with the floating button's long press.
    static void offerInspector();
    static bool inspectorOffered();
};
