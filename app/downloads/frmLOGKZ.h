// "Events and Measurements Download": the event LOG and the reference and calculation
// banks of the three sets into Lindqvar.mdb, then a dated copy of it in the chosen folder.
#pragma once
#include "downloads/LogDb.h"
#include "platform/Files.h"
#include "platform/Form.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lq {

class frmLOGKZ : public Form {
    Q_OBJECT
public:
    explicit frmLOGKZ(QWidget* owner = nullptr);
    ~frmLOGKZ() override;

    void Form_Load() override;
    void Form_Activate() override;
    void Form_Unload() override;

    void optIHM_Click();
    void optModulo_Click();
    void cmdProcurar_Click();
    void cmdGerar2_Click();

    QRadioButton* optIHM = nullptr;     // "Via QV-HMI"
    QRadioButton* optModulo = nullptr;  // "Via QV-MM"
    QCheckBox *chkRef1 = nullptr, *chkRef2 = nullptr, *chkRef3 = nullptr;
    QCheckBox *chkCalc1 = nullptr, *chkCalc2 = nullptr, *chkCalc3 = nullptr;
    QLineEdit *txtAmRef1 = nullptr, *txtAmRef2 = nullptr, *txtAmRef3 = nullptr;
    QLineEdit *txtAmCalc1 = nullptr, *txtAmCalc2 = nullptr, *txtAmCalc3 = nullptr;
    QCheckBox* chkLOG = nullptr;        // "Events and Measurements LOG"
    QLineEdit* txtAmLOG = nullptr;      // record to resume the LOG from
    QPushButton* cmdGerar2 = nullptr;   // "Generate Database"
    QLabel* lblTexto2 = nullptr;        // progress line
    QLineEdit* txtCaminho = nullptr;    // output folder
    QPushButton* cmdProcurar = nullptr; // "Browse..."

    // By set 0..2.
    QCheckBox* chkRef[3] = {};
    QCheckBox* chkCalc[3] = {};
    QLineEdit* txtAmRef[3] = {};
    QLineEdit* txtAmCalc[3] = {};

    LogDb Banco;        // Lindqvar.mdb
    FileLock Reserva;   // held by a run: no other download uses Lindqvar.mdb meanwhile
    QString Copia;      // the dated copy the last run made
    int Retries = 0;    // failed attempt rounds of the current LOG or bank read
    bool Rodando = false;  // a run is under way

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The controls only the HMI route offers (sets 2 and 3, the LOG), on or off.
    void SoPelaIhm(bool enabled);
    // Opens Lindqvar.mdb afresh and stops the main window's two timers; false (with the
    // error) when the file cannot be opened.
    bool Abre(QString* error);
    // The one failure handler of the run.
    void Falha(const QString& cause);
    // The sample boxes of the checked reads; false after the refusal message.
    bool AmostrasValidas();
    // A bank table or the LOG as its check box names it ("Reference Bank Set 2").
    QString BankTitle(const QString& table) const;
    // The closing message's line of a table marked cut: its rows, the samples it lacks and
    // the sample a read goes on from to make it whole.
    QString CutLine(const LogDb::CutBank& c, QString* error);
};

}  // namespace lq
