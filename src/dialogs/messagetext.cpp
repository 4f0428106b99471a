#include "dialogs/messagetext.h"

#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

MessageText::MessageText(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The dialog's button keeps the focus it is shown with; a click on the text takes it.
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    connect(this, &QPlainTextEdit::textChanged, this, &MessageText::centreVertically);
}

bool MessageText::event(QEvent *event)
{
    const bool handled = QPlainTextEdit::event(event);
    if (event->type() == QEvent::Resize)
        centreVertically();
    return handled;
}

void MessageText::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        centreVertically();
}

void MessageText::centreVertically()
{
    // Measured apart from the view's own layout, which is only brought up to date lazily.
    const QRect area = contentsRect();
    const int spare = area.height() - wrappedHeight(area.width());
    const int top = spare > 0 ? spare / 2 : 0;
    if (viewportMargins().top() != top)
        setViewportMargins(0, top, 0, 0);
}

// The height of the text laid out as the view lays it out, in lines of the given width.
int MessageText::wrappedHeight(int width) const
{
    const QTextOption option = document()->defaultTextOption();
    qreal height = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), document()->defaultFont());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            height += line.height();
        }
        layout.endLayout();
    }
    return int(std::ceil(height));
}
