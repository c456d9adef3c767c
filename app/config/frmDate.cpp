#include "config/frmDate.h"

#include "main/Services.h"
#include "platform/Picker.h"
#include "platform/Seams.h"

#include <QDateEdit>
#include <algorithm>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace lq {

namespace {

// The system's short date, always with a four-digit year.
QString dateFormat() {
    QString f = QLocale::system().dateFormat(QLocale::ShortFormat);
    if (!f.contains(QLatin1String("yyyy")))
        f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return f;
}

}  // namespace

frmDate::frmDate(QWidget* owner) : ConfigPage(owner, QStringLiteral("frmDate"), QStringLiteral("Date/Time")) {
    txtDate = new Picker<QDateEdit>(this);
    txtDate->setObjectName(QStringLiteral("txtDate"));
    txtDate->setDateRange(QDate(2000, 1, 1), QDate(2100, 12, 31));
    txtDate->setDisplayFormat(dateFormat());
    txtDate->setCalendarPopup(true);
    txtDate->setFixedWidth(130);

    txtHora = new Picker<QTimeEdit>(this);
    txtHora->setObjectName(QStringLiteral("txtHora"));
    txtHora->setDisplayFormat(QStringLiteral("HH:mm"));
    txtHora->setFixedWidth(130);

    auto* body = new QVBoxLayout;
    body->addWidget(txtDate, 0, Qt::AlignHCenter);
    body->addWidget(txtHora, 0, Qt::AlignHCenter);
    setContent(body);
    setMinimumWidth(250);

    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    // A date or time the user set stays through an activation until it is saved.
    followEdits({txtDate, txtHora});
}

frmDate::~frmDate() = default;

void frmDate::Form_Activate() {
    const QDateTime now = Now();
    // A date outside the picker's range takes its nearest end.
    if (editedNow({txtDate}).empty())
        txtDate->setDate(std::clamp(now.date(), txtDate->minimumDate(), txtDate->maximumDate()));
    if (editedNow({txtHora}).empty())
        txtHora->setTime(QTime(now.time().hour(), now.time().minute(), 0));
}

std::vector<uint16_t> frmDate::Registros(const QDate& date, const QTime& time) {
    return {uint16_t(date.day()), uint16_t(date.month()), uint16_t(date.year() - 2000), uint16_t(time.hour()),
            uint16_t(time.minute())};
}

void frmDate::cmdSave_Click() {
    // The pickers as they stand at the click.
    const std::vector<uint16_t> regs = Registros(txtDate->date(), txtHora->time());
    Salva([&regs] { return EnviaFC16(RegDataHora, regs) == 1; });
}

}  // namespace lq
