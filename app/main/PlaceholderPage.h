// Stand-in for a window that is not built yet: shows its caption and follows the page
// contract of that window (poll stopped at load, started at unload, main window shown or not,
// its own timer for the status and variables windows).
#pragma once
#include "main/PageManager.h"
#include "platform/Form.h"
#include <QString>

namespace lq {

class VbTimer;

class PlaceholderPage : public Form {
    Q_OBJECT
public:
    // name: the window's name (frmLing, frmLOGKZ, ...).
    PlaceholderPage(QWidget* owner, const QString& name);

    const QString& name() const { return name_; }
    // The window caption of a window name (empty for an unknown name).
    static QString captionOf(const QString& name);

    // The page's own poll timer: status windows and the variables window only.
    VbTimer* Timer1 = nullptr;
    void Timer1_Timer();

    void Form_Load() override;
    void Form_Unload() override;

private:
    QString name_;
};

// Factory of a placeholder for the given window name.
PageFactory placeholder(const QString& name);

}  // namespace lq
