#pragma once

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <functional>

// Watches dialogs that the code under test runs modally. Each time one is shown, what it shows
// is written down as one line of text, and then, from inside the dialog's own event loop,
// the handler decides what the user does with it (by default the dialog is simply hidden).
//
// Lines:  "msg <kind> <text>"                         message dialog; kind from its icon
//         "detail [cancel@<x>] ok@<x> <version text>"  update detail dialog
//         "progress bar@<width> [cancel] <label>"       download dialog
class ModalRecorder : public QObject
{
public:
    std::function<void(QDialog *)> onShown = [](QDialog *dialog) { dialog->hide(); };
    QStringList shown;

    void watch(QDialog *dialog) { dialog->installEventFilter(this); }

    static QString describe(QDialog *dialog)
    {
        const QString name = dialog->objectName();
        if (name == QLatin1String("MsgDialog")) {
            const QString icon = dialog->findChild<QWidget *>("msg_icon")->styleSheet();
            return QStringLiteral("msg %1 %2")
                .arg(iconKind(icon))
                .arg(dialog->findChild<QPlainTextEdit *>("msg_text")->toPlainText());
        }
        if (name == QLatin1String("UpdateDetail")) {
            const auto *cancel = dialog->findChild<QPushButton *>("update_cancel");
            const auto *ok = dialog->findChild<QPushButton *>("update_ok");
            QString line = QStringLiteral("detail ");
            if (!cancel->isHidden())
                line += QStringLiteral("cancel@%1 ").arg(cancel->x());
            return line + QStringLiteral("ok@%1 %2")
                              .arg(ok->x())
                              .arg(dialog->findChild<QLabel *>("update_ver")->text());
        }
        if (name == QLatin1String("UpdateProgress")) {
            const auto *bar = dialog->findChild<QProgressBar *>("update_progress");
            const auto *cancel = dialog->findChild<QPushButton *>("update_pro_cancel");
            return QStringLiteral("progress bar@%1 %2%3")
                .arg(bar->width())
                .arg(cancel->isHidden() ? QString() : QStringLiteral("cancel "))
                .arg(dialog->findChild<QLabel *>("progress_detail")->text());
        }
        return name;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *dialog = static_cast<QDialog *>(watched);
            shown.append(describe(dialog));
            QTimer::singleShot(0, dialog, [this, dialog] { onShown(dialog); });
        }
        return false;
    }

private:
    // 0 to 3 as the message dialog numbers its icons, -1 for none.
    static int iconKind(const QString &styleSheet)
    {
        static const QStringList names = {"ok", "info", "error", "ask"};
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("icon_(\\w+)\\.png")).match(styleSheet);
        return match.hasMatch() ? names.indexOf(match.captured(1)) : -1;
    }
};
