#pragma once

class WebPage;

// Printing a page, whatever the engine: Qt's print dialog over the page's window, with the
// system's printers and always a PDF file, then the page printed as chosen. The page's
// afterprint runs once the dialog has ended and what was chosen is printed.
class PagePrinter
{
public:
    // One print at a time: asked while one runs, it does nothing.
    static void print(WebPage *page);
    static bool isPrinting();
};
