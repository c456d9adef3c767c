// Output folder of the download pages and the names of the files they deliver.
#pragma once
#include "platform/Seams.h"
#include <QDateTime>
#include <QString>

class QLineEdit;

namespace lq {

// "Browse..." of the folder box: the folder chooser titled "Database Path:", nothing
// preselected. The chosen folder goes into the box ending in "/"; Cancel changes nothing.
void ProcuraPasta(QLineEdit* txtCaminho);

// The folder remembered in the Config field "LOG Path" into the box ("" when none).
void MostraPasta(QLineEdit* txtCaminho);
// Stores the box's folder in "LOG Path". When it cannot be stored the user gets an "Error"
// warning and false comes back; the caller goes on with its run.
bool GuardaPasta(const QString& folder);

// folder & prefix & date & "_" & time & "_End" & address & extension. A folder that does
// not end in "/" is joined with one; "/" and NUL of the address text become "_".
QString NomeArquivoSaida(const QString& folder, const QString& prefix, const QString& dateText,
                         const QString& timeText, const QString& addressText,
                         const QString& extension);

// In the dated texts below every blank becomes "_" as well.
// Date in the system locale's short date format, every "/" replaced by "_".
QString TextoData(const QDateTime& t = Now());
// Time in the system locale's long time format without the time zone, every ":" replaced
// by "_" ("14_05_09", "2_05_09_PM").
QString TextoHora(const QDateTime& t = Now());
// The memory download's date: four-digit year, month, day joined by the locale's date
// separator, every "/" replaced by "_" ("2024_03_15", "2024-03-15").
QString iData(const QDateTime& t = Now());
// The memory download's time: the same text as TextoHora.
QString iHora(const QDateTime& t = Now());

// The locale's long time format less its time zone ("HH:mm:ss t" gives "HH:mm:ss").
QString FormatoHoraSemFuso(const QString& longFormat);
// The date separator of a short date format ("dd/MM/yyyy" gives "/"); "/" when none.
QString SeparadorData(const QString& shortFormat);

}  // namespace lq
