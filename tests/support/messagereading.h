#pragma once

class QPlainTextEdit;
class QString;

// Reads a dialog's message text as a user would: checks that every line fits the width of the
// area, scrolls to the end, selects everything from the first character to the last with the
// mouse and copies it into copied. With fits, the text needs no scroll bar and sits in the middle
// of the area, as a label's text does.
void readAndCopyMessage(QPlainTextEdit *area, bool fits, QString *copied);
