#pragma once

#include "ui/kit/themed_dialog.h"

namespace glimmora {

// "Downloading update": shown while the installer downloads and is verified. The operator
// cannot dismiss it; only finish() closes it.
class UpdateProgressDialog : public ThemedDialog {
    Q_OBJECT

public:
    explicit UpdateProgressDialog(QWidget* parent = nullptr);

    void finish();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_finishing = false;
};

} // namespace glimmora
