/*
 * Reads the bundled style sheet into a selector-to-property map once, then checks colour pairs
 * from it against WCAG contrast minimums. The test also checks the Contrast helpers that the pairs
 * rely on. Ratio rows check the contrast formula. Meeting rows check that a failing colour is
 * moved just far enough in lightness. The sheet rows name a foreground and a background by
 * selector and property, and colours() turns each declaration into the colours it names.
 * initTestCase must fill rules before sheetPairs runs, and Qt Test guarantees that order.
 */
#include "core/contrast.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QtTest>

// The style sheet's colours, read from the bundled sheet itself, against the WCAG contrast
// minimums: 4.5:1 for text in every state of a widget, 3:1 for a focus ring against the
// button it surrounds and against what lies around it.
class tst_StyleContrast : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ratio_data();
    void ratio();
    void meeting_data();
    void meeting();
    void sheetPairs_data();
    void sheetPairs();

private:
    // The colours a declaration names: one for a plain colour, every stop of a gradient.
    QList<QColor> colours(const QString &selector, const QString &property) const;

    // selector -> property -> value, from every rule of the sheet.
    QHash<QString, QHash<QString, QString>> rules;
};

void tst_StyleContrast::initTestCase()
{
    QFile file(":/sheet/style.txt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString sheet = QString::fromLatin1(file.readAll());
    // Comments go first, so a colon or brace inside one cannot be read as a rule or declaration;
    // the lazy .*? stops at the first closing marker, and DotMatchesEverything lets a comment span
    // lines.
    sheet.remove(QRegularExpression("/\\*.*?\\*/", QRegularExpression::DotMatchesEverythingOption));
    // Each match is one rule: group 1 is everything since the previous brace (the selector list),
    // group 2 the declarations up to the closing brace.
    QRegularExpressionMatchIterator it =
        QRegularExpression("([^{}]+)\\{([^}]*)\\}").globalMatch(sheet);
    while (it.hasNext()) {
        const QRegularExpressionMatch rule = it.next();
        // A comma-separated selector list gives every selector the same declarations, and a later
        // rule for the same selector and property overwrites the earlier value.
        for (const QString &selector : rule.captured(1).split(',')) {
            for (const QString &declaration : rule.captured(2).split(';')) {
                // Only the first colon splits, so a value that itself contains colons, such as
                // gradient stops, stays whole.
                const int colon = declaration.indexOf(':');
                // colon > 0 drops the empty piece after the last semicolon and any text with no
                // property name.
                if (colon > 0)
                    rules[selector.simplified()][declaration.left(colon).simplified()] =
                        declaration.mid(colon + 1).simplified();
            }
        }
    }
}

// Selector and property must match the map keys exactly, after whitespace simplification; an
// unknown pair gives an empty value and so an empty list.
QList<QColor> tst_StyleContrast::colours(const QString &selector, const QString &property) const
{
    const QString value = rules.value(selector).value(property);
    QList<QColor> found;
    // Six-digit hex is searched first so a gradient yields every stop, e.g. two stops give two
    // colours in written order.
    QRegularExpressionMatchIterator hex = QRegularExpression("#[0-9A-Fa-f]{6}").globalMatch(value);
    while (hex.hasNext())
        found << QColor(hex.next().captured());
    // With no hex, the value is split into words and any word QColor accepts by name is kept, so
    // "2px solid white" yields white.
    if (found.isEmpty()) {
        for (const QString &word : value.split(' ')) {
            if (QColor::isValidColor(word))
                found << QColor(word);
        }
    }
    return found;
}

// The expected values follow WCAG's (L1 + 0.05) / (L2 + 0.05) with the lighter luminance on top:
// black 0 and white 1 give 1.05 / 0.05 = 21, and identical colours give 1.
void tst_StyleContrast::ratio_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("expected");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("same colour") << QColor("#4CB6D4") << QColor("#4CB6D4") << 1.0;
    // Lighter colour given first, where the next row gives it second, so a swap inside
    // Contrast::ratio is needed to pass both.
    QTest::newRow("order does not matter") << QColor(Qt::white) << QColor("#767676") << 4.54;
    QTest::newRow("mid grey on black") << QColor("#777777") << QColor(Qt::black) << 4.69;
}

void tst_StyleContrast::ratio()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, expected);
    // Two-decimal rows are compared within 0.01, and the message prints the actual ratio on
    // failure.
    QVERIFY2(qAbs(Contrast::ratio(a, b) - expected) < 0.01,
             qPrintable(QString::number(Contrast::ratio(a, b))));
}

void tst_StyleContrast::meeting_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("minimum");
    // One row needs darkening against a light background, one needs lightening against a dark one,
    // and one already passes.
    QTest::newRow("light blue on white darkens") << QColor("#308CC6") << QColor(Qt::white) << 4.5;
    QTest::newRow("dark blue on black lightens") << QColor("#103050") << QColor(Qt::black) << 4.5;
    QTest::newRow("already enough stays") << QColor("#000080") << QColor(Qt::white) << 4.5;
}

void tst_StyleContrast::meeting()
{
    QFETCH(QColor, colour);
    QFETCH(QColor, background);
    QFETCH(double, minimum);
    const QColor result = Contrast::meeting(colour, background, minimum);
    QVERIFY(Contrast::ratio(result, background) >= minimum);
    // A colour that already passes must come back unchanged, and the minimality checks below do
    // not apply to it.
    if (Contrast::ratio(colour, background) >= minimum) {
        QCOMPARE(result, colour);
        return;
    }
    // The hue stays, and the lightness moves no further than needed: one step back fails.
    QVERIFY(qAbs(result.toHsl().hslHue() - colour.toHsl().hslHue()) <= 2);
    const QColor hsl = result.toHsl();
    // Against a light background (luminance above 0.18) the colour was darkened, so one step back
    // is +1 lightness; against a dark one it is -1.
    const int back = Contrast::luminance(background) > 0.18 ? 1 : -1;
    const QColor previous =
        QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), hsl.lightness() + back);
    // That step back must fall below the minimum, so the result is the first passing lightness and
    // not one further.
    QVERIFY(Contrast::ratio(previous, background) < minimum);
}

void tst_StyleContrast::sheetPairs_data()
{
    // Each row pairs a foreground selector and property with a background selector and property,
    // and sets the minimum the pair must reach.
    QTest::addColumn<QString>("foreground");
    QTest::addColumn<QString>("foregroundProperty");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("backgroundProperty");
    QTest::addColumn<double>("minimum");

    const QString primary = "QPushButton#msg_btn";
    const QString secondary = "QPushButton#update_cancel";
    const QString retry = "QPushButton#refreshButton";
    const QString bg = "background-color";
    // Text.
    QTest::newRow("primary") << primary << "color" << primary << bg << 4.5;
    // In hover rows both text and fill come from the :hover rule.
    QTest::newRow("primary, hover") << primary + ":hover"
                                    << "color" << primary + ":hover" << bg << 4.5;
    // In pressed rows the text colour comes from the plain rule and only the fill from :pressed.
    QTest::newRow("primary, pressed") << primary << "color" << primary + ":pressed" << bg << 4.5;
    QTest::newRow("secondary") << secondary << "color" << secondary << bg << 4.5;
    QTest::newRow("secondary, hover") << secondary + ":hover"
                                      << "color" << secondary + ":hover" << bg << 4.5;
    QTest::newRow("secondary, pressed")
        << secondary << "color" << secondary + ":pressed" << bg << 4.5;
    // This background-color is a gradient, so sheetPairs checks the text against every stop.
    QTest::newRow("retry, gradient") << retry << "color" << retry << bg << 4.5;
    QTest::newRow("retry, hover") << retry << "color" << retry + ":hover" << bg << 4.5;
    QTest::newRow("retry, pressed") << retry << "color" << retry + ":pressed" << bg << 4.5;
    // The notice texts sit on the overlay group box, so its background is the one they are checked
    // against.
    QTest::newRow("notice title") << "QGroupBox#tipsCont::title"
                                  << "color"
                                  << "QGroupBox#attrGroup"
                                  << "background" << 4.5;
    QTest::newRow("notice text") << "QLabel#label"
                                 << "color"
                                 << "QGroupBox#attrGroup"
                                 << "background" << 4.5;
    // Focus rings: against the button's own fill in each state and the dialog around it.
    const QString primaryRing = primary + ":focus";
    // Focus rings read the colour out of the border shorthand, and colours() drops the width and
    // style words.
    QTest::newRow("primary ring, button") << primaryRing << "border" << primary << bg << 3.0;
    QTest::newRow("primary ring, hover")
        << primaryRing << "border" << primary + ":hover" << bg << 3.0;
    // An empty background selector makes the property column a colour name, here the dialog's
    // white.
    QTest::newRow("primary ring, dialog") << primaryRing << "border"
                                          << ""
                                          << "white" << 3.0;
    const QString secondaryRing = secondary + ":focus";
    QTest::newRow("secondary ring, button") << secondaryRing << "border" << secondary << bg << 3.0;
    QTest::newRow("secondary ring, hover")
        << secondaryRing << "border" << secondary + ":hover" << bg << 3.0;
    QTest::newRow("secondary ring, pressed")
        << secondaryRing << "border" << secondary + ":pressed" << bg << 3.0;
    QTest::newRow("secondary ring, dialog") << secondaryRing << "border"
                                            << ""
                                            << "white" << 3.0;
    // The retry ring sets only border-color, so that property is read instead of border.
    QTest::newRow("retry ring, button") << retry + ":focus"
                                        << "border-color" << retry << bg << 3.0;
    QTest::newRow("retry ring, hover") << retry + ":focus"
                                       << "border-color" << retry + ":hover" << bg << 3.0;
    QTest::newRow("retry ring, notice") << retry + ":focus"
                                        << "border-color"
                                        << "QGroupBox#attrGroup"
                                        << "background" << 3.0;
    QTest::newRow("close ring, title bar") << "QPushButton#closeButton:focus"
                                           << "border"
                                           << "QWidget#logocont" << bg << 3.0;
}

void tst_StyleContrast::sheetPairs()
{
    QFETCH(QString, foreground);
    QFETCH(QString, foregroundProperty);
    QFETCH(QString, background);
    QFETCH(QString, backgroundProperty);
    QFETCH(double, minimum);

    const QList<QColor> fronts = colours(foreground, foregroundProperty);
    // An empty background selector names a colour directly: the dialogs' white content.
    const QList<QColor> backs = background.isEmpty() ? QList<QColor>{QColor(backgroundProperty)}
                                                     : colours(background, backgroundProperty);
    // Exactly one foreground colour is required, so a missing rule or a two-colour border fails
    // here instead of testing the wrong colour.
    QCOMPARE(fronts.size(), 1);
    // Without this check a missing background selector would pass, because the loop below would
    // run zero times.
    QVERIFY(!backs.isEmpty());
    // Every background colour, for example every gradient stop, must reach the minimum on its own.
    for (const QColor &back : backs) {
        const double ratio = Contrast::ratio(fronts.first(), back);
        // The failure names both colours and the ratio to two decimals, in the form "<text> on
        // <fill>: <ratio>:1".
        QVERIFY2(ratio >= minimum, qPrintable(QString("%1 on %2: %3:1")
                                                  .arg(fronts.first().name(), back.name())
                                                  .arg(ratio, 0, 'f', 2)));
    }
}

QTEST_MAIN(tst_StyleContrast)
#include "tst_stylecontrast.moc"
