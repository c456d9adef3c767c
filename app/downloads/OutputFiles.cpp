// Output folder ("LOG Path") and file names of the downloads.
#include "downloads/OutputFiles.h"

#include "main/Services.h"
#include "platform/Dialogs.h"

#include <QLineEdit>
#include <QLocale>

namespace lq {

// A null box is ignored. The trailing "/" is added here so that later joins do not need to add
// one.
void ProcuraPasta(QLineEdit* txtCaminho) {
    if (!txtCaminho) return;
    const std::optional<QString> chosen = dialogs().folder(QStringLiteral("Database Path:"));
    if (!chosen || chosen->isEmpty()) return;  // cancelled, or nothing with a path
    QString folder = *chosen;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    txtCaminho->setText(folder);
}

void MostraPasta(QLineEdit* txtCaminho) {
    if (!txtCaminho) return;
    txtCaminho->setText(PastaLOG());
}

// The reason from GuardaPastaLOG goes on its own line under the warning text.
bool GuardaPasta(const QString& folder) {
    QString error;
    if (GuardaPastaLOG(folder, &error)) return true;
    dialogs().message(QStringLiteral("The folder could not be stored.\n") + error, QStringLiteral("Error"),
                      MsgIcon::Warning);
    return false;
}

// Folder "C:/out", prefix "LOG_", date "15_03_24", time "14_05_09", address "1/2" and ".csv" give
// "C:/out/LOG_15_03_24_14_05_09_End1_2.csv". An empty folder gets no "/".
QString NomeArquivoSaida(const QString& folder, const QString& prefix, const QString& dateText,
                         const QString& timeText, const QString& addressText,
                         const QString& extension) {
    QString address = addressText;
    address.replace(QLatin1Char('/'), QLatin1Char('_'));
    address.replace(QChar(0), QLatin1Char('_'));
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path + prefix + dateText + QLatin1Char('_') + timeText + QStringLiteral("_End") + address +
           extension;
}

// "HH:mm:ss t" drops the blank before the zone and gives "HH:mm:ss". "t HH:mm:ss" drops the zone
// and the blank after it.
QString FormatoHoraSemFuso(const QString& longFormat) {
    // Unquoted runs of 't' are the time zone; quoted text stays as it is.
    QString out;
    bool quoted = false;
    for (int i = 0; i < longFormat.size(); ++i) {
        const QChar c = longFormat.at(i);
        // The quote itself is still copied, so quoted literals stay quoted in the result.
        if (c == QLatin1Char('\'')) quoted = !quoted;
        // A "t" inside quotes is literal text and is kept.
        if (!quoted && c == QLatin1Char('t')) {
            while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
            while (i + 1 < longFormat.size() && longFormat.at(i + 1) == QLatin1Char('t')) ++i;
            // A zone at the start takes the blank after it along.
            if (out.isEmpty())
                while (i + 1 < longFormat.size() && longFormat.at(i + 1).isSpace()) ++i;
            continue;
        }
        out += c;
    }
    // trimmed removes blanks left where a zone sat between other fields.
    return out.trimmed();
}

QString SeparadorData(const QString& shortFormat) {
    // The first text between two fields, outside quotes.
    const auto isField = [](QChar c) {
        return c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y');
    };
    // Skips leading non-field characters, then the first field's letters; the separator is
    // whatever follows up to the next field letter.
    int i = 0;
    while (i < shortFormat.size() && !isField(shortFormat.at(i))) ++i;
    while (i < shortFormat.size() && isField(shortFormat.at(i))) ++i;
    QString sep;
    while (i < shortFormat.size() && !isField(shortFormat.at(i))) {
        // Quote characters are dropped, so a quoted "'.'" yields ".".
        if (shortFormat.at(i) != QLatin1Char('\'')) sep += shortFormat.at(i);
        ++i;
    }
    // "dd.MM.yyyy" gives "."; a format whose fields touch gives "/".
    return sep.isEmpty() ? QStringLiteral("/") : sep;
}

namespace {
// Blanks of the regional formats (a narrow one before "PM" too) become "_" in file names.
QString SemBrancos(QString text) {
    for (QChar& c : text)
        if (c.isSpace()) c = QLatin1Char('_');
    return text;
}
}  // namespace

QString TextoData(const QDateTime& t) {
    const QLocale loc = QLocale::system();
    QString text = loc.toString(t.date(), loc.dateFormat(QLocale::ShortFormat));
    // "/" would act as a folder separator in a file name, so it becomes "_".
    return SemBrancos(text.replace(QLatin1Char('/'), QLatin1Char('_')));
}

QString TextoHora(const QDateTime& t) {
    const QLocale loc = QLocale::system();
    // The zone is stripped from the format before formatting, and ":" becomes "_" just as "/" does
    // in TextoData.
    QString text = loc.toString(t.time(), FormatoHoraSemFuso(loc.timeFormat(QLocale::LongFormat)));
    return SemBrancos(text.replace(QLatin1Char(':'), QLatin1Char('_')));
}

QString iData(const QDateTime& t) {
    const QLocale loc = QLocale::system();
    QString sep = SeparadorData(loc.dateFormat(QLocale::ShortFormat));
    sep.replace(QLatin1Char('\''), QString());
    const QDate d = t.date();
    // Zero padding fixes the widths, so 5 March 2024 with "-" gives "2024-03-05" whatever the
    // locale's own field order.
    const auto num = [](int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); };
    QString text = num(d.year(), 4) + sep + num(d.month(), 2) + sep + num(d.day(), 2);
    return SemBrancos(text.replace(QLatin1Char('/'), QLatin1Char('_')));
}

QString iHora(const QDateTime& t) { return TextoHora(t); }

}  // namespace lq
