/*
 * Checks which items ContextMenu offers for each kind of click target, and which of them can be
 * chosen, by flattening the menu into one line of text and comparing it with the expected line.
 * Targets are built by a helper from three flags and two URLs, where an empty URL means no link or
 * no image.
 */
#include "web/contextmenu.h"

#include <QtTest>

class tst_ContextMenu : public QObject
{
    Q_OBJECT

private slots:
    void itemsPerTarget_data();
    void itemsPerTarget();
};

namespace
{
// The menu as one line: items by text, "-" for a separator, "(x)" for an item that cannot be
// chosen.
QString describe(const ContextMenu::Target &target, bool inspector)
{
    QStringList items;
    // itemsFor gives the order; isEnabled is asked per item against the same target, so a disabled
    // item still appears, in brackets.
    for (const ContextMenu::Item item : ContextMenu::itemsFor(target, inspector)) {
        if (item == ContextMenu::Separator)
            items.append(QStringLiteral("-"));
        else if (ContextMenu::isEnabled(item, target))
            items.append(ContextMenu::textOf(item));
        else
            items.append(QStringLiteral("(%1)").arg(ContextMenu::textOf(item)));
    }
    // An empty menu gives an empty string, as the "nothing" row expects.
    return items.join(QLatin1Char(' '));
}

ContextMenu::Target target(bool editable, bool selection, bool paste, const char *link,
                           const char *image)
{
    ContextMenu::Target t;
    t.editable = editable;
    t.hasSelection = selection;
    t.canPaste = paste;
    // An empty string gives an empty QUrl, which counts as no link.
    t.link = QUrl(QString::fromLatin1(link));
    t.image = QUrl(QString::fromLatin1(image));
    return t;
}
} // namespace

// Needed so that Target can be a QTest data column.
Q_DECLARE_METATYPE(ContextMenu::Target)

void tst_ContextMenu::itemsPerTarget_data()
{
    QTest::addColumn<ContextMenu::Target>("target");
    QTest::addColumn<bool>("inspector");
    QTest::addColumn<QString>("menu");

    const char *none = "";
    const char *link = "http://www.example/";
    const char *image = "http://app.example/logo.png";
    // Without inspector and with nothing under the pointer, the menu has no items at all.
    QTest::newRow("nothing") << target(false, false, false, none, none) << false << "";
    QTest::newRow("nothing, inspector")
        << target(false, false, false, none, none) << true << "检查元素";
    QTest::newRow("selected text") << target(false, true, false, none, none) << false << "复制";
    // An editable field lists all four edit items: the first two need a selection, the third
    // something to paste, and the fourth is always available.
    QTest::newRow("empty input, clipboard empty")
        << target(true, false, false, none, none) << false << "(剪切) (复制) (粘贴) 全选";
    QTest::newRow("input with selection and clipboard")
        << target(true, true, true, none, none) << false << "剪切 复制 粘贴 全选";
    QTest::newRow("link") << target(false, false, false, link, none) << false
                          << "复制链接地址 在浏览器中打开";
    // Groups are split by "-": selection, link, image and inspector items, each group present only
    // when its target is.
    QTest::newRow("selected link text")
        << target(false, true, false, link, none) << false << "复制 - 复制链接地址 在浏览器中打开";
    QTest::newRow("image") << target(false, false, false, none, image) << false
                           << "复制图片 图片另存为";
    QTest::newRow("linked image, inspector")
        << target(false, false, false, link, image) << true
        << "复制链接地址 在浏览器中打开 - 复制图片 图片另存为 - 检查元素";
}

void tst_ContextMenu::itemsPerTarget()
{
    QFETCH(ContextMenu::Target, target);
    QFETCH(bool, inspector);
    QFETCH(QString, menu);
    QCOMPARE(describe(target, inspector), menu);
}

// No application object is made: the menu is built as plain data and never shown.
QTEST_APPLESS_MAIN(tst_ContextMenu)
#include "tst_contextmenu.moc"
