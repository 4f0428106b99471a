#pragma once

#include "dialogs/framelessdialog.h"
#include "update/installerwarrant.h"

#include <QString>

namespace Ui
{
class UpdateDetail;
}

// Tells the user that a newer client exists and, on the update button, hands the offer to
// the download dialog. A forced update offers no cancel button.
class UpdateDetail : public FramelessDialog
{
    Q_OBJECT

public:
    explicit UpdateDetail(QWidget *parent = nullptr);
    ~UpdateDetail() override;

    // Fills the dialog with one offer and runs it modally. The warrant says what the
    // installer must match before it runs.
    void showUpdateInfo(const QString &url, const QString &description, const QString &version,
                        bool cancellable, const InstallerWarrant &warrant = InstallerWarrant());

private slots:
    void on_update_cancel_clicked();
    void on_update_ok_clicked();

private:
    Ui::UpdateDetail *ui;
};
