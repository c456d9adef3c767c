/*
 * Builds the shared frame of a configuration page from its PageFrame and runs its load, unload,
 * timer and first-show steps in the order that the frame's flags choose. Salva and Comando pass
 * the page's own cmdSave and lblWait to RunSave and RunCommand. Espera files a put-off step in
 * escolha_ and marks the list's choice as covering the other steps.
 */
#include "config/ConfigPage.h"

#include "main/Services.h"
#include "platform/Colour.h"
#include "platform/VbTimer.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace lq {

// Each call returns a new QFont by value, so a caller such as the title label can make its copy
// bold without changing the other widgets.
QFont FonteRotulo() { return Verdana(9.75); }

QFont FonteBotao() { return Verdana(9.0); }

ConfigPage::ConfigPage(QWidget* owner, const QString& name, const QString& caption, const PageFrame& frame)
    : Form(owner), frame_(frame) {
    setObjectName(name);
    setWindowTitle(caption);
    // Fixed border, no minimize or maximize button.
    setWindowFlags(windowType() | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFont(FonteRotulo());

    lblTitulo = new QLabel(caption, this);
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    QFont bold = FonteRotulo();
    bold.setBold(true);
    lblTitulo->setFont(bold);
    lblTitulo->setAlignment(Qt::AlignCenter);

    cmdSave = new QPushButton(QStringLiteral("Save"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setFont(FonteBotao());
    // With a page timer, Save starts disabled until a tick finds a connection. The first tick
    // comes 500 ms after the load step enables Timer1.
    cmdSave->setEnabled(!frame_.pageTimer);

    lblWait = new QLabel(this);
    lblWait->setObjectName(QStringLiteral("lblWait"));
    lblWait->setAlignment(Qt::AlignCenter);
    setForeColor(lblWait, vbBlue);

    Timer1 = new VbTimer(this, 500, false);
    Timer1->onTimer([this] { Timer1_Timer(); });
}

ConfigPage::~ConfigPage() = default;

void ConfigPage::Form_Load() {
    // The two tests are opposite, so each load runs EntraPagina exactly once, either before Timer1
    // and LoadStep or after both of them.
    if (frame_.pollStopsFirst)
        EntraPagina();
    Timer1->setEnabled(frame_.pageTimer);
    LoadStep();
    if (!frame_.pollStopsFirst)
        EntraPagina();
}

void ConfigPage::Form_Unload() {
    // Timer1 is stopped before SaiPagina, so no tick changes cmdSave once the page has been left.
    Timer1->setEnabled(false);
    SaiPagina(frame_.showsMain);
}

void ConfigPage::Timer1_Timer() {
    if (frame_.pageTimer)
        cmdSave->setEnabled(Conectado() && !SaveRunning());
}

void ConfigPage::setContent(QLayout* content) {
    auto* root = new QVBoxLayout(this);
    root->addWidget(lblTitulo);
    if (content)
        root->addLayout(content);
    root->addWidget(cmdSave, 0, Qt::AlignHCenter);
    root->addWidget(lblWait);
}

SaveOutcome ConfigPage::Salva(const std::function<bool()>& writes) {
    return RunSave(this, cmdSave, lblWait, writes, frame_.saveFailure);
}

bool ConfigPage::Espera(int key, const std::function<void()>& step) {
    // The list's choice reads and shows the whole item, what the page's other steps read too.
    std::vector<int> covers;
    if (key == PassoEscolha)
        covers = {ChoiceAfterSave::Others};
    return escolha_.waits(this, key, step, covers);
}

CommandOutcome ConfigPage::Comando(const std::vector<QAbstractButton*>& buttons, bool wait,
                                   const std::function<void()>& body) {
    return RunCommand(this, buttons, lblWait, wait, body);
}

void ConfigPage::showEvent(QShowEvent* e) {
    // Fixed at its layout's size (at least the page's minimum) and centred on the screen
    // at the first showing.
    if (!centred_ && !e->spontaneous()) {
        centred_ = true;
        // The layout's size is settled first, and setFixedSize then freezes that size.
        adjustSize();
        setFixedSize(size());
        if (const QScreen* sc = screen())
            move(sc->availableGeometry().center() - rect().center());
    }
    Form::showEvent(e);
}

}  // namespace lq
