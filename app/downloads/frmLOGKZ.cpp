/*
 * Lets the user pick a route (through the HMI or straight to the module), the reference and
 * calculation banks of up to three sets plus the events LOG, each with a first sample, and a
 * folder, then downloads them into the shared database and copies it there. cmdGerar2_Click checks
 * the connection, the choices, the folder and the sample boxes, then takes a file lock on the
 * database before opening it. It runs DownloadLOG, then LeBanco for each chosen bank, then lists
 * the banks whose reads were cut and writes a dated .mdb copy. Rodando bars a second run and
 * closing the window while a run is under way; Falha ends a run on any error, giving up the lock.
 */
#include "downloads/frmLOGKZ.h"

#include "device/Registers.h"
#include "downloads/DownloadLOG.h"
#include "downloads/LeBanco.h"
#include "downloads/OutputFiles.h"
#include "main/Services.h"
#include "platform/Colour.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Seams.h"
#include "platform/VbTimer.h"

#include <rtuwire.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lq {

namespace {

// A sample box for one bank or the LOG, starting at "1".
QLineEdit* sampleBox(const QString& name, QWidget* parent) {
    auto* box = new QLineEdit(QStringLiteral("1"), parent);
    box->setObjectName(name);
    box->setAlignment(Qt::AlignCenter);
    box->setFixedWidth(60);
    limitTyping(box, 4);
    setForeColor(box, vbBlue);
    return box;
}

// A sunken horizontal rule that separates the route, bank and folder sections.
QFrame* line(QWidget* parent) {
    auto* l = new QFrame(parent);
    l->setFrameShape(QFrame::HLine);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

}  // namespace

frmLOGKZ::frmLOGKZ(QWidget* owner) : Form(owner) {
    setObjectName(QStringLiteral("frmLOGKZ"));
    setWindowTitle(QStringLiteral("Events and Measurements Download"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFont(Verdana(font().pointSizeF()));
    setBackColor(this, 0x00E0E0E0);

    optIHM = new QRadioButton(QStringLiteral("Via QV-HMI"), this);
    optIHM->setObjectName(QStringLiteral("optIHM"));
    optIHM->setChecked(true);
    optModulo = new QRadioButton(QStringLiteral("Via QV-MM"), this);
    optModulo->setObjectName(QStringLiteral("optModulo"));

    auto* grid = new QGridLayout;
    for (int s = 0; s < 3; ++s) {
        const QString n = QString::number(s + 1);
        chkRef[s] = Named<QCheckBox>("chkRef" + n, "Reference Bank Set " + n, this);
        chkCalc[s] = Named<QCheckBox>("chkCalc" + n, "Calculation Bank Set " + n, this);
        txtAmRef[s] = sampleBox("txtAmRef" + n, this);
        txtAmCalc[s] = sampleBox("txtAmCalc" + n, this);
        // Set s takes two grid rows, reference above calculation: set 1 gets rows 0 and 1, set 3
        // gets rows 4 and 5, leaving row 6 for the LOG.
        int row = 2 * s;
        for (auto [chk, box] : {std::pair{chkRef[s], txtAmRef[s]}, std::pair{chkCalc[s], txtAmCalc[s]}}) {
            grid->addWidget(chk, row, 0);
            grid->addWidget(new QLabel(QStringLiteral("Sample:"), this), row, 1, Qt::AlignRight);
            grid->addWidget(box, row, 2);
            ++row;
        }
    }
    // The same six checkboxes and six sample boxes, also reachable by per-set names; the arrays
    // serve the loops, these names the route handlers.
    chkRef1 = chkRef[0], chkRef2 = chkRef[1], chkRef3 = chkRef[2];
    chkCalc1 = chkCalc[0], chkCalc2 = chkCalc[1], chkCalc3 = chkCalc[2];
    txtAmRef1 = txtAmRef[0], txtAmRef2 = txtAmRef[1], txtAmRef3 = txtAmRef[2];
    txtAmCalc1 = txtAmCalc[0], txtAmCalc2 = txtAmCalc[1], txtAmCalc3 = txtAmCalc[2];
    chkLOG = Named<QCheckBox>(QStringLiteral("chkLOG"), QStringLiteral("Events and Measurements LOG"), this);
    txtAmLOG = sampleBox(QStringLiteral("txtAmLOG"), this);
    txtAmLOG->setEnabled(false);
    grid->addWidget(chkLOG, 6, 0);
    grid->addWidget(new QLabel(QStringLiteral("Sample:"), this), 6, 1, Qt::AlignRight);
    grid->addWidget(txtAmLOG, 6, 2);

    cmdGerar2 = new QPushButton(QStringLiteral("Generate Database"), this);
    cmdGerar2->setObjectName(QStringLiteral("cmdGerar2"));
    lblTexto2 = new QLabel(this);
    lblTexto2->setObjectName(QStringLiteral("lblTexto2"));
    lblTexto2->setAlignment(Qt::AlignCenter);
    lblTexto2->setMinimumWidth(360);
    setForeColor(lblTexto2, vbBlue);
    txtCaminho = new QLineEdit(this);
    txtCaminho->setObjectName(QStringLiteral("txtCaminho"));
    txtCaminho->setReadOnly(true);
    setForeColor(txtCaminho, vbBlue);
    cmdProcurar = new QPushButton(QStringLiteral("Browse..."), this);
    cmdProcurar->setObjectName(QStringLiteral("cmdProcurar"));

    auto* routes = new QHBoxLayout;
    routes->addWidget(optIHM);
    routes->addWidget(optModulo);
    routes->addStretch();
    auto* folder = new QHBoxLayout;
    folder->addWidget(txtCaminho, 1);
    folder->addWidget(cmdProcurar);
    auto* root = new QVBoxLayout(this);
    root->addLayout(routes);
    root->addWidget(line(this));
    root->addLayout(grid);
    root->addWidget(cmdGerar2, 0, Qt::AlignHCenter);
    root->addWidget(lblTexto2);
    root->addWidget(line(this));
    root->addWidget(new QLabel(QStringLiteral("Store Database in:"), this));
    root->addLayout(folder);
    // A fixed-size layout keeps the window at exactly the size its controls need, matching the
    // fixed-size window flag.
    root->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();

    connect(optIHM, &QRadioButton::clicked, this, [this] { optIHM_Click(); });
    connect(optModulo, &QRadioButton::clicked, this, [this] { optModulo_Click(); });
    connect(cmdProcurar, &QPushButton::clicked, this, [this] { cmdProcurar_Click(); });
    connect(cmdGerar2, &QPushButton::clicked, this, [this] { cmdGerar2_Click(); });
}

frmLOGKZ::~frmLOGKZ() = default;

// Every run reopens the database, not only the load. Pisca(false) and EntraPagina run even when
// the open fails; the caller decides what to report.
bool frmLOGKZ::Abre(QString* error) {
    Banco.close();
    const bool ok = Banco.open(LogDb::defaultPath(), error);
    Pisca(false);
    EntraPagina();
    return ok;
}

void frmLOGKZ::Form_Load() {
    QString error;
    if (!Abre(&error))
        dialogs().message(QStringLiteral("Program Error. Cause: ") + error, QStringLiteral("Abormal error"),
                          MsgIcon::Warning);
}

void frmLOGKZ::Form_Activate() { MostraPasta(txtCaminho); }

// Undoes Abre's page steps in reverse order: Pisca(true) first, then SaiPagina.
void frmLOGKZ::Form_Unload() {
    Pisca(true);
    SaiPagina(false);
}

void frmLOGKZ::closeEvent(QCloseEvent* e) {
    // Nothing closes the page while a run is under way.
    if (Rodando) {
        e->ignore();
        return;
    }
    Form::closeEvent(e);
}

// Straight to the module, only set 1's banks can be read, so the other sets and the LOG are
// unchecked before SoPelaIhm disables them; a disabled box can then never stay selected for a run.
void frmLOGKZ::optModulo_Click() {
    for (QCheckBox* c : {chkRef2, chkRef3, chkCalc2, chkCalc3, chkLOG}) c->setChecked(false);
    SoPelaIhm(false);
}

void frmLOGKZ::optIHM_Click() { SoPelaIhm(true); }

// Choosing "Via QV-HMI" enables these controls again but leaves them unchecked.
void frmLOGKZ::SoPelaIhm(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{chkRef2, chkRef3, chkCalc2, chkCalc3, chkLOG, txtAmRef2,
                                                      txtAmRef3, txtAmCalc2, txtAmCalc3})
        w->setEnabled(enabled);
}

// Finds which of the six bank boxes owns the table by asking BankOf with no sample box; a table
// that matches none is named by its own table name.
QString frmLOGKZ::BankTitle(const QString& table) const {
    if (table == LogDb::LogTable) return chkLOG->text();
    for (int s = 0; s < 3; ++s)
        for (QCheckBox* box : {chkRef[s], chkCalc[s]})
            if (BankOf(s + 1, box == chkCalc[s], box, nullptr).table == table) return box->text();
    return table;
}

// Example: a bank table holding 40 rows whose only gap is 41 to the end counts as cut at the tail.
// The text then omits the missing list and asks to download again from sample 41. With gaps (5,5)
// and (9,12) it lists "samples 5, 9 to 12 are missing" and resumes from 5.
QString frmLOGKZ::CutLine(const LogDb::CutBank& c, QString* error) {
    const int64_t rows = Banco.rowCount(c.table, error);
    // The samples missing, and the first of them, where a read goes on to make it whole.
    std::vector<std::pair<int, int>> gaps;
    // For the LOG with no gap recorded, the resume point is the sample after the last stored row.
    int goOn = int(rows) + 1;
    if (c.table == LogDb::LogTable) {
        if (c.gapFirst > 0) gaps.emplace_back(c.gapFirst, c.gapLast);
    } else {
        gaps = Banco.missingSamples(c.table, AmostrasBanco, error);
        goOn = AmostrasBanco;  // all there, but not from one read: its last page read again
    }
    if (!gaps.empty()) goOn = gaps.front().first;
    QStringList missing;
    for (const auto& [first, last] : gaps)
        missing << (first == last ? QString::number(first) : QStringLiteral("%1 to %2").arg(first).arg(last));
    // A table holding its samples up to a cut lacks only those after it: no need to list them.
    const bool tail = c.table != LogDb::LogTable && gaps.size() == 1 && gaps.front().first == rows + 1;
    QString text = QStringLiteral("%1 is incomplete: its read of %2 was cut, %3 holds %4 samples")
                       .arg(BankTitle(c.table), QLocale::system().toString(c.readTime, QLocale::ShortFormat), c.table)
                       .arg(rows < 0 ? 0 : rows);
    if (!missing.isEmpty() && !tail)
        text += (missing.size() == 1 && gaps.front().first == gaps.front().second ? QStringLiteral("; sample %1 is missing")
                                                                                  : QStringLiteral("; samples %1 are missing"))
                    .arg(missing.join(QStringLiteral(", ")));
    return text + QStringLiteral(". Download it again from sample %1 to make it whole.").arg(goOn);
}

void frmLOGKZ::cmdProcurar_Click() { ProcuraPasta(txtCaminho); }

// Only checked boxes are checked, the LOG within 1..9999 and each bank within 1..AmostrasBanco. A
// bank box out of range gets focus with its text selected; the LOG box is not focused here.
bool frmLOGKZ::AmostrasValidas() {
    if (chkLOG->isChecked() && !SampleNumber(txtAmLOG, 1, 9999)) return false;
    for (int s = 0; s < 3; ++s)
        for (auto [chk, box] : {std::pair{chkRef[s], txtAmRef[s]}, std::pair{chkCalc[s], txtAmCalc[s]}})
            if (chk->isChecked() && !SampleNumber(box, 1, AmostrasBanco)) {
                box->setFocus();
                box->selectAll();
                return false;
            }
    return true;
}

// Returns the page to idle after any error of a run. The lock goes first, so no failure path
// leaves the database reserved. Rodando and the button are reset even when the run had not yet set
// them, as on a failed lock.
void frmLOGKZ::Falha(const QString& cause) {
    Reserva.release();
    dialogs().message(QStringLiteral("Program Error. Cause: ") + cause, QStringLiteral("Abormal error"),
                      MsgIcon::Warning);
    lblTexto2->setText(QStringLiteral("(ERROR) ") + lblTexto2->text());
    cmdGerar2->setEnabled(true);
    close_comm();
    PortaFechada();
    Rodando = false;
}

void frmLOGKZ::cmdGerar2_Click() {
    // DoEvents and the pauses of a run let clicks through; this stops a second click from starting
    // a nested run.
    if (Rodando) return;
    const Operacao download;
    lblTexto2->setText(QString());
    if (!PortaAberta()) {
        MostraMsg(QStringLiteral("Not connected..."), MsgIcon::Information);
        return;
    }
    bool any = chkLOG->isChecked();
    for (int s = 0; s < 3; ++s) any = any || chkRef[s]->isChecked() || chkCalc[s]->isChecked();
    if (!any) {
        dialogs().message(QStringLiteral("Selecione algo para fazer o download"), QString(), MsgIcon::Information);
        return;
    }
    if (txtCaminho->text().isEmpty()) {
        MostraMsg(QStringLiteral("Select database path"), MsgIcon::Information);
        return;
    }
    // Every check runs before the lock is taken, so a refused click reserves and changes nothing.
    if (!AmostrasValidas()) return;
    // One download per Lindqvar.mdb at a time, also across the program's instances: a run
    // holds it from its first emptying to its copy.
    QString error;
    const QString database = QDir::toNativeSeparators(LogDb::defaultPath());
    switch (Reserva.take(LogDb::defaultPath(), &error)) {
    case FileLock::Taken:
        break;
    case FileLock::Busy:
        MostraMsg(QStringLiteral("%1 is being used by another download: nothing was read or changed.\n"
                                 "Wait until that download has ended, then press \"Generate Database\" again.")
                      .arg(database),
                  MsgIcon::Warning);
        return;
    case FileLock::Failed:
        return Falha(QStringLiteral("%1 could not be reserved for this download: %2: %3")
                         .arg(database, QDir::toNativeSeparators(FileLock::lockPath(LogDb::defaultPath())), error));
    }

    Retries = 0;
    cmdGerar2->setEnabled(false);
    // Set before Abre so that from here on every failure goes through Falha, which clears it and
    // enables the button again.
    Rodando = true;
    if (!Abre(&error)) return Falha(error);
    GuardaPasta(txtCaminho->text());  // a failure was shown; the run goes on

    QStringList givenUp;  // the "(ERROR) " lines of the reads given up
    LogPage logPage{chkLOG, txtAmLOG, lblTexto2, Retries, Banco};
    const LogResult log = DownloadLOG(logPage);
    if (log.outcome == LogOutcome::Failed) return Falha(log.error);
    // At this point the label holds the LOG's "(ERROR) " line, which joins the summary at the end.
    if (log.outcome == LogOutcome::GaveUp) givenUp << lblTexto2->text();

    BankPage bankPage{lblTexto2, Retries, Banco};
    for (int n = 1; n <= 3; ++n) {
        QCheckBox* ref = chkRef[n - 1];
        QCheckBox* calc = chkCalc[n - 1];
        if (!ref->isChecked() && !calc->isChecked()) continue;
        const BankSpec refBank = BankOf(n, false, ref, txtAmRef[n - 1]);
        const BankSpec calcBank = BankOf(n, true, calc, txtAmCalc[n - 1]);
        // The set's pause; each table is emptied at its bank's own turn (LeBanco), by the
        // boxes as they stand then.
        DoEvents();
        Sleep(2000);
        if (n == 1) DoEvents();
        Retries = 0;
        // Set 2's module is given its pause at every selection, a re-selection's too.
        const uint32_t pause = n == 2 ? PausaSelecaoConjunto2 : 0;
        // Through the HMI the selection names module n; straight to the module it names 0.
        bankPage.selecao = JanelaModulo(optIHM->isChecked() ? uint16_t(n) : 0, pause, {}, true);
        bool selected = true;
        if (optIHM->isChecked()) {
            // Only the HMI route writes RegSelModulo. A write that does not return 1 leaves
            // selected false, and LeBanco is told so.
            selected = EscreveRegistro(RegSelModulo, uint16_t(n)) == 1;
            if (pause) {
                Sleep(pause);
                // Lost in the pause, it is written again before the first page.
                if (selected) bankPage.selecao.Confirma();
            }
        }
        // Within each set the reference bank is read before the calculation bank, and unchecked
        // ones are skipped.
        for (const BankSpec* bank : {&refBank, &calcBank}) {
            if (!bank->check->isChecked()) continue;
            const BankResult r = LeBanco(bankPage, *bank, selected);
            if (r.outcome == BankOutcome::Failed) return Falha(r.error);
            if (r.outcome == BankOutcome::GaveUp) givenUp << r.error;
        }
    }

    // The copy comes from the open connection: it holds every row stored, also while
    // another program has the file open. It never replaces a file: a name in use gets "_2",
    // "_3"... What a killed run's copy left half-written goes first.
    Sleep(1000);
    const QDateTime now = Now();
    const QString base = NomeArquivoSaida(txtCaminho->text(), QStringLiteral("Banks_"), TextoData(now),
                                          TextoHora(now), EnderecoTexto(), QString());
    // Removes temporary copies a killed run left in the folder before a new copy's name is picked.
    RemoveLeftovers(txtCaminho->text(), TemporaryOf(QStringLiteral("Banks_.*_End.*\\.mdb")));
    QString unread;
    // cutBanks signals failure only through unread, so the text is checked rather than the list.
    const std::vector<LogDb::CutBank> cut = Banco.cutBanks(&unread);
    if (!unread.isEmpty()) return Falha(unread);
    QStringList cutLines;
    for (const LogDb::CutBank& c : cut) {
        const QString line = CutLine(c, &unread);
        if (!unread.isEmpty()) return Falha(unread);
        cutLines << line;
    }
    // Cleared so that after backupTo it holds the name the copy actually took, such as one with a
    // "_2" suffix.
    Copia.clear();
    if (!Banco.backupTo(base, QStringLiteral(".mdb"), &Copia, &error))
        return Falha(QStringLiteral("the copy %1 could not be written: %2.\nThe rows read are kept in %3.")
                         .arg(QDir::toNativeSeparators(base + QStringLiteral(".mdb")), error,
                              QDir::toNativeSeparators(LogDb::defaultPath())));
    // Closed and unlocked only after the copy exists, so the lock spans the whole run from the
    // first emptying to the copy.
    Banco.close();
    Reserva.release();
    lblTexto2->setText(QStringLiteral("(THE END) ") + lblTexto2->text());
    QString text = QStringLiteral("File generated successfully.\n") + QDir::toNativeSeparators(Copia);
    if (!givenUp.isEmpty()) text += QStringLiteral("\n\n") + givenUp.join(QLatin1Char('\n'));
    if (!cutLines.isEmpty()) text += QStringLiteral("\n\n") + cutLines.join(QLatin1Char('\n'));
    // Any bank given up or cut turns the closing message into a warning, with its lines appended
    // after the copy's path.
    dialogs().message(text, QStringLiteral("Download finished"),
                      givenUp.isEmpty() && cutLines.isEmpty() ? MsgIcon::Information : MsgIcon::Warning);
    cmdGerar2->setEnabled(true);
    Rodando = false;
}

}  // namespace lq
