/*
 * Maps a page's set and position list choices to a write target, turns entry box texts into
 * register words, and builds function-16 frames in the library's store buffer. WriteSetPhaseBlock
 * builds every frame for a target before it sends any through EnviaFC16. OrigemValores notes the
 * device of the last read, so a save can refuse to write to a different device. Saves and other
 * commands share one busy state in RunCommand, which disables the buttons, blocks input to the
 * page's followed controls and pumps events once before the body runs. A save takes the user's
 * edits at the click, runs its writes with exceptions caught, and then shows a single message.
 */
#include "shared/SetWrites.h"

#include "main/Services.h"
#include "platform/Form.h"
#include "platform/NumText.h"
#include "platform/Seams.h"

#include <rtuwire.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <cmath>

namespace lq {

// ---- Target -----------------------------------------------------------------------------

QStringList SetListEntries() { return {"1", "2", "3", "All"}; }
QStringList PhaseListEntries() { return {"A", "B", "C", "R", "All"}; }

// Each text's index in its list gives the target. Set indexes 0..2 become sets 1..3 and index 3
// becomes All. Phase indexes 0..3 are the position itself and index 4 becomes All. For example,
// "2" and "R" give set 2, pos 3, and "All" and "B" give set All, pos 1.
std::optional<SetPhaseTarget> SetPhaseTarget::fromTexts(const QString& conj, const QString& fase) {
    const int s = SetListEntries().indexOf(conj);
    const int p = PhaseListEntries().indexOf(fase);
    if (s < 0 || p < 0)
        return std::nullopt;
    SetPhaseTarget t;
    t.set = s == 3 ? All : s + 1;
    t.pos = p == 4 ? All : p;
    return t;
}

// A null list, or a list with no selection (index -1), gives nullopt before its text is looked at.
std::optional<SetPhaseTarget> SetPhaseTarget::fromLists(const QComboBox* cboConj, const QComboBox* cboFase) {
    if (!cboConj || !cboFase || cboConj->currentIndex() < 0 || cboFase->currentIndex() < 0)
        return std::nullopt;
    return fromTexts(cboConj->currentText(), cboFase->currentText());
}

// This is the inverse of fromTexts: set 2 goes to index 1, and All goes to index 3 or 4. Both
// lists must be non-null and must hold the entries of SetListEntries and PhaseListEntries in that
// order.
void SelectTarget(QComboBox* cboConj, QComboBox* cboFase, const SetPhaseTarget& t) {
    cboConj->setCurrentIndex(t.allSets() ? 3 : t.set - 1);
    cboFase->setCurrentIndex(t.allPositions() ? 4 : t.pos);
}

// A target that mayWrite refuses (a single bushing other than the one shown) shows a warning and
// gives nullopt. Lists that give no target return nullopt with no message.
std::optional<SetPhaseTarget> ShownTarget::saveTarget(const QComboBox* cboConj, const QComboBox* cboFase) const {
    const auto t = SetPhaseTarget::fromLists(cboConj, cboFase);
    if (t && !mayWrite(*t)) {
        MostraMsg(QStringLiteral("Error reading QV-HMI"), MsgIcon::Warning);
        return std::nullopt;
    }
    return t;
}

bool ShownTarget::restoreLists(QComboBox* cboConj, QComboBox* cboFase) const {
    // Because both sides are optionals, lists with no selection compare unequal to a held target,
    // so they are moved onto it.
    if (!t_ || SetPhaseTarget::fromLists(cboConj, cboFase) == t_)
        return false;
    SelectTarget(cboConj, cboFase, *t_);
    return true;
}

// ---- Values --------------------------------------------------------------------------------

std::optional<RegisterBytes> SplitRegisterBytes(double v, double scale) {
    // ScaledRegister's nullopt for a value that does not fit passes straight through.
    const auto w = ScaledRegister(v, scale);
    if (!w)
        return std::nullopt;
    return SplitRegisterBytes(*w);
}

void PreenchaTodos() {
    dialogs().message(QStringLiteral("Please fill in all the fields"), QString(), MsgIcon::Warning);
}

// The boxes are checked in order and the check stops at the first empty one, so the message shows
// only once. Text that is only spaces counts as filled, and an empty list gives true.
bool CamposPreenchidos(std::initializer_list<QLineEdit*> boxes) {
    for (QLineEdit* b : boxes) {
        if (b->text().isEmpty()) {
            PreenchaTodos();
            return false;
        }
    }
    return true;
}

std::optional<uint16_t> EntryRegister(QLineEdit* box, double scale) {
    return EntryRegister(box, scale, &ScaledRegister);
}

std::optional<uint16_t> EntryRegister(QLineEdit* box, double scale, ScaleRule rule) {
    const QString text = box->text();
    const auto v = ParseEntry(text);
    std::optional<uint16_t> w;
    if (v)
        w = rule(*v, scale);
    if (w)
        return w;
    if (!v)
        MostraMsg(QStringLiteral("Invalid number: \"%1\"").arg(text.trimmed()), MsgIcon::Warning);
    else
        MostraMsg(QStringLiteral("Value out of range: %1 (0 to %2)")
                      .arg(text.trimmed(), FormatNumber(65535.0 / scale)),
                  MsgIcon::Warning);
    box->setFocus();
    box->selectAll();
    return std::nullopt;
}

// ---- Frames --------------------------------------------------------------------------------

namespace {
// 7 + 2n bytes and the CRC must fit the library's 212-byte buffer (length at most 210).
constexpr size_t MaxFrameRegisters = 101;
}  // namespace

// The frame is slave, 16, start high and low, count high and low, byte count 2n, then each
// register high byte first. For example, slave 1, start 0x0102 and the one value 0x1234 give 01 10
// 01 02 00 01 02 12 34, length 9. An empty list or more than 101 values returns 0 with nothing
// stored or sent. With n at most 101, the byte count 2n is at most 202 and fits its single byte.
int16_t EnviaFC16(uint16_t start, const std::vector<uint16_t>& values) {
    const size_t n = values.size();
    if (n == 0 || n > MaxFrameRegisters)
        return 0;
    const uint32_t slave = Endereco();
    uint32_t pos = 0;
    modbus_store(pos++, slave & 0xFF);
    modbus_store(pos++, 16);
    modbus_store(pos++, start >> 8);
    modbus_store(pos++, start & 0xFF);
    modbus_store(pos++, static_cast<uint32_t>(n >> 8));
    modbus_store(pos++, static_cast<uint32_t>(n & 0xFF));
    modbus_store(pos++, static_cast<uint32_t>(2 * n));
    for (uint16_t w : values) {
        const RegisterBytes b = SplitRegisterBytes(w);
        modbus_store(pos++, b.high);
        modbus_store(pos++, b.low);
    }
    const uint32_t length = pos;  // 7 + 2n
    // The lambda captures only the slave and the length, so each attempt by TentaModbus sends the
    // same stored bytes. Callers treat a result of 1 as written.
    return TentaModbus([slave, length] { return StoredFrameRequest(slave, length); });
}

bool WriteSetPhaseBlock(const RegBlock& block, const SetPhaseTarget& target, const GroupSource& values) {
    struct Frame {
        int start;
        std::vector<uint16_t> regs;
    };
    // Every set and position is range-checked before any frame is built. A value outside 1..3 or
    // 0..3 gives false with nothing sent.
    const std::vector<int> sets = target.allSets() ? std::vector<int>{1, 2, 3} : std::vector<int>{target.set};
    const std::vector<int> positions =
        target.allPositions() ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{target.pos};
    for (int s : sets)
        if (s < 1 || s > 3)
            return false;
    for (int p : positions)
        if (p < 0 || p > 3)
            return false;

    // Every frame is built before the first is sent.
    std::vector<Frame> frames;
    for (int s : sets) {
        // For all positions, the frame starts at start(s, 0) and appends the groups in A, B, C, R
        // order. The groups of positions 1..3 therefore go to the addresses that follow position
        // 0's group.
        Frame f{block.start(s, positions.front()), {}};
        for (int p : positions) {
            // A null source yields empty groups, which fail the size check for any nonzero k.
            const GroupValues g = values ? values(s, p) : GroupValues{};
            // Because frames are only collected here, a wrong-sized group for any set returns
            // false before a single frame goes out.
            if (static_cast<int>(g.size()) != block.k)
                return false;
            f.regs.insert(f.regs.end(), g.begin(), g.end());
        }
        frames.push_back(std::move(f));
    }

    // ok stays false once any frame fails. For example, with all sets at position B, a failure at
    // set 2 means set 3 is never sent. With all sets and all positions, sets 2 and 3 are still
    // sent after set 1 fails.
    bool ok = true;
    for (const Frame& f : frames) {
        const bool written = EnviaFC16(static_cast<uint16_t>(f.start), f.regs) == 1;
        ok = ok && written;
        // All sets of one position: the first frame not written ends the writes.
        if (!written && target.allSets() && !target.allPositions())
            break;
    }
    return ok;
}

bool WriteSetPhaseBlock(const RegBlock& block, const SetPhaseTarget& target, const GroupValues& same) {
    // The lambda holds a reference to same and returns a copy of it for each group, so same must
    // outlive the call.
    return WriteSetPhaseBlock(block, target, [&same](int, int) { return same; });
}

// ---- The device values were read from ------------------------------------------------------

OrigemValores::OrigemValores() = default;
OrigemValores::~OrigemValores() = default;

// A successful read, or any read when nothing is noted yet, notes the device addressed now. A
// partial read from the noted device keeps the note. A partial read from another device replaces
// the note with a default-constructed Dispositivo, marking the values as mixed.
void OrigemValores::lidos(bool ok) {
    if (!Conectado())
        return;
    const Dispositivo agora = DispositivoAtual();
    if (ok || !d_)
        d_ = std::make_unique<Dispositivo>(agora);
    else if (*d_ != agora)
        *d_ = Dispositivo{};  // two devices' values: none is theirs
}

// With a page, the re-read runs through keepingEdits; without one, releitura is called directly if
// it is set. Either way false is returned, so the caller sends nothing.
bool OrigemValores::confere(Form* page, const std::function<void()>& releitura) {
    if (!d_ || *d_ == DispositivoAtual())
        return true;
    MostraMsg(QStringLiteral("The values shown were read from another device (the connection or the address "
                             "changed since), so nothing was sent. The page now shows what the device addressed "
                             "now holds, with the values you typed: check them and click Save again."),
              MsgIcon::Warning);
    if (page)
        page->keepingEdits(releitura);
    else if (releitura)
        releitura();
    return false;
}

// ---- Save frame ----------------------------------------------------------------------------

bool SaveRunning() { return ComandoEmCurso(); }

namespace {
// While a save or command runs, the controls of its page whose values a save writes take no
// input, as its buttons: nothing typed or clicked meanwhile (in its pump) stands under its
// message unwritten. The page's choices of what it shows (a set, a relay, an output) keep
// theirs: their steps wait for the end. Message boxes and other windows take theirs.
class SemEntrada : public QObject {
public:
    // Only a Form page is watched. The filter is installed on the application, so it sees events
    // for every object, and the destructor removes it when RunCommand's scope ends.
    explicit SemEntrada(QWidget* page) : page_(qobject_cast<Form*>(page)) {
        if (page_)
            qApp->installEventFilter(this);
    }
    ~SemEntrada() override {
        if (page_)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // An event is swallowed only when it is user input aimed at one of the page's followed
        // controls; all other events pass.
        return EntradaDoUsuario(e) && DaPagina(qobject_cast<QWidget*>(watched));
    }

private:
    // A written control of the page, or a part of it (a list's drop-down, a picker's calendar).
    bool DaPagina(QWidget* w) const {
        // This walks up the parents. A followed control at any level counts. The walk stops at the
        // page itself, or at a top-level window that is not a popup, so a list's drop-down is
        // caught but a separate dialog is not. It also stops if the page was destroyed.
        for (; w && page_; w = w->parentWidget()) {
            if (page_->followsEdits(w))
                return true;
            if (w == page_ || (w->isWindow() && w->windowType() != Qt::Popup))
                return false;
        }
        return false;
    }
    QPointer<Form> page_;
};
}  // namespace

bool SaveStep(const std::function<bool()>& step) {
    try {
        // An empty function gives false, and any exception becomes false instead of ending the
        // save.
        return step && step();
    } catch (...) {
        return false;
    }
}

CommandOutcome RunCommand(QWidget* page, const std::vector<QAbstractButton*>& buttons, QLabel* lblWait,
                          bool wait, const std::function<void()>& body) {
    // A refused start returns Busy without touching the buttons or the label.
    if (!BeginComando())
        return CommandOutcome::Busy;
    // EndComando runs on every return path. Because reset is declared first, it runs last, after
    // the input filter and operacao are gone.
    struct Reset {
        ~Reset() { EndComando(); }
    } reset;
    // Its device is taken before the pump; it ends before the steps put off run.
    const Operacao operacao;
    const SemEntrada semEntrada(page);

    // QPointers let idle skip the page, buttons and label that were deleted during DoEvents.
    QPointer<QWidget> guardPage(page);
    std::vector<QPointer<QAbstractButton>> guardButtons;
    for (QAbstractButton* b : buttons) {
        if (b)
            b->setEnabled(false);
        guardButtons.emplace_back(b);
    }
    QPointer<QLabel> guardLabel(lblWait);
    const auto idle = [&] {
        for (const auto& b : guardButtons)
            if (b)
                b->setEnabled(true);
        if (guardLabel)
            guardLabel->clear();
    };
    if (lblWait && wait)
        lblWait->setText(QStringLiteral("Please Wait..."));
    // One pump lets the disabled buttons and the wait text paint before the body blocks.
    DoEvents();

    // Closed (or destroyed) during the pump: the page is gone, nothing is sent.
    const auto* form = qobject_cast<const Form*>(guardPage.data());
    // A null page never counts as closed. Only a page that was given and then destroyed, or a Form
    // that was closed, stops here.
    if ((page && !guardPage) || (form && form->isClosed())) {
        idle();
        return CommandOutcome::Closed;
    }
    body();
    idle();
    return CommandOutcome::Ran;
}

SaveOutcome RunSave(QWidget* page, QAbstractButton* saveButton, QLabel* lblWait,
                    const std::function<bool()>& writes, const SaveFailure& failure,
                    const std::vector<QWidget*>& written) {
    // The bool is mapped to Written or Failed only, so RunSave never reports Refused.
    return RunCheckedSave(
        page, saveButton, lblWait, [&writes] { return writes() ? SaveWrites::Written : SaveWrites::Failed; },
        failure, written);
}

SaveOutcome RunCheckedSave(QWidget* page, QAbstractButton* saveButton, QLabel* lblWait,
                           const std::function<SaveWrites()>& writes, const SaveFailure& failure,
                           const std::vector<QWidget*>& written) {
    // What the user set, as the save takes it at the click.
    QPointer<Form> form(qobject_cast<Form*>(page));
    // The edits are taken before RunCommand pumps, so editsSaved later compares against the values
    // at the click.
    const Form::EditedValues taken = form ? form->editedNow(written) : Form::EditedValues{};
    SaveWrites result = SaveWrites::Failed;
    const CommandOutcome run = RunCommand(page, {saveButton}, lblWait, true, [&] {
        // SaveStep passes Refused through as true, so only a throw or a Failed result sets Failed
        // here. Refused keeps its own message and adds none.
        if (!SaveStep([&] {
                result = writes();
                return result != SaveWrites::Failed;
            }))
            result = SaveWrites::Failed;
        // Edits count as saved only for Written, and only if the Form still exists.
        if (result == SaveWrites::Written && form)
            form->editsSaved(taken);
        if (result == SaveWrites::Written)
            MostraMsg(QStringLiteral("Settings saved succesfully"), MsgIcon::Information);
        else if (result == SaveWrites::Failed)
            MostraMsg(failure.text, failure.icon);
    });
    // For Busy and Closed, the body never ran, and result still holds its initial Failed value, so
    // those outcomes return first.
    if (run == CommandOutcome::Busy)
        return SaveOutcome::Busy;
    if (run == CommandOutcome::Closed)
        return SaveOutcome::Closed;
    if (result == SaveWrites::Refused)
        return SaveOutcome::Refused;
    return result == SaveWrites::Written ? SaveOutcome::Saved : SaveOutcome::Failed;
}

}  // namespace lq
