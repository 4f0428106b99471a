#pragma once

#include <QImage>
#include <QLabel>

// True when the label draws its text as a plain-text label would: markup shown as characters,
// line breaks kept. Told by drawing it beside such a label of the same parent, size and font.
inline bool showsPlainText(QLabel *label)
{
    QLabel reference(label->parentWidget());
    reference.setGeometry(label->geometry());
    reference.setFont(label->font());
    reference.setAlignment(label->alignment());
    reference.setWordWrap(label->wordWrap());
    reference.setTextFormat(Qt::PlainText);
    reference.setText(label->text());
    return label->grab().toImage() == reference.grab().toImage();
}
