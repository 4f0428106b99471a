/*
 * Lets only one print run at a time: a file-wide flag is raised before the modal dialog and
 * lowered when the dialog is cancelled, when the page is gone after it, or when the engine's
 * callback reports the print done.
 */
#include "web/pageprinter.h"

#include "web/webpage.h"

#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>

namespace
{
bool printing = false;
} // namespace

void PagePrinter::print(WebPage *page)
{
    if (printing || !page)
        return;
    printing = true;
    // The dialog runs modally, so the page may be destroyed meanwhile; the guarded pointer is null
    // then.
    QPointer<WebPage> target(page);
    // Shared with the engine, which may print after this returns.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    // The dialog proposes a PDF file named after the page.
    const QString title = page->title().trimmed();
    printer->setDocName(title.isEmpty() ? QStringLiteral("Tarnix") : title);
    QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), page->window());
    dialog->setObjectName(QStringLiteral("PrintDialog"));
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    const bool accepted = dialog && dialog->exec() == QDialog::Accepted;
    delete dialog;
    if (!target) {
        printing = false;
        return;
    }
    if (!accepted) {
        printing = false;
        target->printFinished();
        return;
    }
    // The callback holds a copy of the shared printer, keeping it alive until the engine is done,
    // and clears the flag whatever the result.
    target->print(printer.get(), [printer, target](bool) {
        printing = false;
        if (target)
            target->printFinished();
    });
}

bool PagePrinter::isPrinting()
{
    return printing;
}
