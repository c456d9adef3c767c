// "Date/Time": sets the HMI's clock (registers 179..183: day, month, year - 2000, hour,
// minute), written in one function-16 frame, never read.
#pragma once
#include "config/ConfigPage.h"

#include <QDateTime>
#include <cstdint>
#include <vector>

class QDateEdit;
class QTimeEdit;

namespace lq {

class frmDate : public ConfigPage {
    Q_OBJECT
public:
    static constexpr uint16_t RegDataHora = 179;

    explicit frmDate(QWidget* owner = nullptr);
    ~frmDate() override;

    // The pickers preset from the PC's clock, seconds 00, but for a date or time the user set
    // and has not saved (it stays); nothing is read.
    void Form_Activate() override;
    void cmdSave_Click();

    // The five registers of a date and time.
    static std::vector<uint16_t> Registros(const QDate& date, const QTime& time);

    QDateEdit* txtDate = nullptr;  // 2000-01-01 .. 2100-12-31
    QTimeEdit* txtHora = nullptr;
};

}  // namespace lq
