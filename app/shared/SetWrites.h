// Writes of per-bushing register blocks (one group of k registers per set and position),
// chosen by a page's set list cboConj ("1".."3", "All") and position list cboFase
// ("A", "B", "C", "R", "All"), sent as function-16 frames; and the save frame every such
// page wraps around its writes.
#pragma once
#include "device/Registers.h"
#include "platform/Dialogs.h"
#include "platform/NumText.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace lq {

// ---- Target -----------------------------------------------------------------------------

struct SetPhaseTarget {
    static constexpr int All = -1;
    int set = 1;  // 1..3, or All
    int pos = 0;  // 0..3 (A, B, C, R), or All

    bool allSets() const { return set == All; }
    bool allPositions() const { return pos == All; }
    // One set and one position: the only target whose values a page can show.
    bool single() const { return !allSets() && !allPositions(); }

    // From the lists' texts; nullopt when either text is not one of its list's entries
    // (a list without a selection has an empty text).
    static std::optional<SetPhaseTarget> fromTexts(const QString& conj, const QString& fase);
    // From the page's two lists, read now.
    static std::optional<SetPhaseTarget> fromLists(const QComboBox* cboConj, const QComboBox* cboFase);

    friend bool operator==(const SetPhaseTarget& a, const SetPhaseTarget& b) {
        return a.set == b.set && a.pos == b.pos;
    }
    friend bool operator!=(const SetPhaseTarget& a, const SetPhaseTarget& b) { return !(a == b); }
};

// Puts the two lists on t without running their handlers.
void SelectTarget(QComboBox* cboConj, QComboBox* cboFase, const SetPhaseTarget& t);

// The bushing whose values a page's boxes show. A page notes it after each read that filled
// its boxes (and after an "All" choice that emptied them for typing); a save writes the boxes
// only to that bushing, so a failed read never sends one bushing's values to another.
class ShownTarget {
public:
    // The boxes now hold what was read for t (or were emptied for an "All" target t).
    void shown(const SetPhaseTarget& t) { t_ = t; }
    void forget() { t_.reset(); }
    const std::optional<SetPhaseTarget>& target() const { return t_; }
    // The target as one number (-1: none): the item a value typed into the boxes belongs to.
    int code() const { return t_ ? (t_->set + 2) * 8 + (t_->pos + 2) : -1; }
    // A save may write the boxes to t: an "All" target (its values are typed), or the boxes
    // were read for t. False for a bushing never read.
    bool mayWrite(const SetPhaseTarget& t) const { return !t.single() || t_ == t; }
    // A save's target, from the lists at the click: nullopt when a list has no entry, or,
    // after "Error reading QV-HMI", when the boxes were not read for it (nothing is sent).
    std::optional<SetPhaseTarget> saveTarget(const QComboBox* cboConj, const QComboBox* cboFase) const;
    // After a failed read that followed a choice: the lists go back to the bushing the boxes
    // show, when they show one. True when the lists moved.
    bool restoreLists(QComboBox* cboConj, QComboBox* cboFase) const;

private:
    std::optional<SetPhaseTarget> t_;
};

// The entries of the two lists, in order.
QStringList SetListEntries();    // "1", "2", "3", "All"
QStringList PhaseListEntries();  // "A", "B", "C", "R", "All"

// ---- Values --------------------------------------------------------------------------------

struct RegisterBytes {
    uint8_t high;
    uint8_t low;
};

// The two bytes of a register value, high first on the wire.
constexpr RegisterBytes SplitRegisterBytes(uint16_t w) {
    return {static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w & 0xFF)};
}
// ScaledRegister (the one rule from a value to its register), split into bytes.
std::optional<RegisterBytes> SplitRegisterBytes(double v, double scale);

// An entry box's value as a register (ParseEntry, then ScaledRegister). When the text is
// not a number or does not fit, shows a warning titled "Tessarin", puts the focus on the
// box and gives nullopt. The caller has already checked that the box is not empty.
std::optional<uint16_t> EntryRegister(QLineEdit* box, double scale);
// The same with another rule from the number to the register value (ScaledRegister by
// default); the rule gives nullopt when the value does not fit.
using ScaleRule = std::optional<uint16_t> (*)(double v, double scale);
std::optional<uint16_t> EntryRegister(QLineEdit* box, double scale, ScaleRule rule);
// "Please fill in all the fields" (no title of its own, a warning): the message of a save
// that lacks a value.
void PreenchaTodos();
// PreenchaTodos() when a box is empty.
bool CamposPreenchidos(std::initializer_list<QLineEdit*> boxes);

// ---- Frames --------------------------------------------------------------------------------

// Function-16 write of values.size() registers from start (1..123 registers): stores the
// frame byte by byte in the library's buffer (modbus_store) with the slave address of the
// main window, then sends it with modbus_wrb inside TentaModbus; every retry sends the stored
// frame unchanged. Returns the last attempt's result (1 = written; 0 when no attempt was
// made, e.g. a retry count of 0).
int16_t EnviaFC16(uint16_t start, const std::vector<uint16_t>& values);

// The k register values of one group, in register order.
using GroupValues = std::vector<uint16_t>;
// Values of the group of set s (1..3), position p (0..3).
using GroupSource = std::function<GroupValues(int s, int p)>;

// Writes a block for a target in the matching one of four shapes:
//   one set, one position:  one frame of k registers at start(s, p);
//   all sets, one position: frames of k registers for sets 1, 2, 3; the first frame not
//                           written stops it (later sets are not sent);
//   one set, all positions: one frame of 4k registers at start(s, 0) (A, B, C, R);
//   all sets, all positions: three frames of 4k registers, sets 1, 2, 3, all always sent.
// values is asked for every group the target covers before the first frame is sent (so it
// may not depend on replies of these frames); a group of a size other than k sends nothing.
// Returns true only when every frame sent was written (all of them for the last shape).
// Shows no message: the save frame (RunSave) shows the one message of the save.
bool WriteSetPhaseBlock(const RegBlock& block, const SetPhaseTarget& target, const GroupSource& values);
// The same k values for every position covered.
bool WriteSetPhaseBlock(const RegBlock& block, const SetPhaseTarget& target, const GroupValues& same);

// ---- The device values were read from ------------------------------------------------------

class Form;
struct Dispositivo;

// The device (connection and slave address) a page's values were read from. The page notes
// each read of every value its saves write; a save first checks that the device addressed
// now is that one, so values are written only to the device they were read from.
class OrigemValores {
public:
    OrigemValores();
    ~OrigemValores();
    // A read of all the page's values from the device addressed now; ok is false when part
    // of it failed (the values then mix two devices unless it is the device they came from).
    // Nothing is noted while not connected (nothing was read).
    void lidos(bool ok);
    // A read of part of them from the device addressed now (a set, phase, relay or output
    // chosen, an activation's read of what the page shows): with the rest read from another
    // device the values mix two devices. Noted after a read that changed what the page shows;
    // nothing is noted while not connected. The rule of a read that failed in part.
    void parte() { lidos(false); }
    // Called first by a save: true when the values were read from the device addressed now,
    // or never read (the page's own checks apply). Otherwise it says why, sends nothing, runs
    // releitura (the page's reads as its load makes them, the user's edits kept) and gives
    // false: the user checks what the page shows and saves again.
    bool confere(Form* page, const std::function<void()>& releitura);

private:
    std::unique_ptr<Dispositivo> d_;  // none: nothing read yet
};

// ---- Save frame ----------------------------------------------------------------------------

enum class SaveOutcome {
    Saved,     // writes succeeded: "Settings saved succesfully" was shown
    Failed,    // a write failed: the failure message was shown
    Busy,      // a save was already running (entered again through its pump): nothing done
    Closed,    // the page was closed during the pump: nothing sent, no message
    Refused,   // a check of what the writes computed refused a field: its own message only
};

// What the writes of a checked save gave.
enum class SaveWrites {
    Written,   // every write succeeded
    Failed,    // a read or write failed
    Refused,   // a check refused a field with its own message (and the focus on it)
};

// The message of a save whose writes did not all succeed.
struct SaveFailure {
    QString text = QStringLiteral("Error writing to QV-HMI");
    MsgIcon icon = MsgIcon::Warning;
};

// What became of a page command run through the shared busy state.
enum class CommandOutcome {
    Ran,     // its body ran
    Busy,    // a save or command was already running: nothing done
    Closed,  // the page was closed during the pump: nothing sent, no message
};

// The busy state every save and every other writing command of the configuration pages
// shares, so one runs at a time across the pages:
//   1. refuses to start while any of them runs (a click queued during a pump);
//   2. busy state: the buttons disabled, lblWait "Please Wait..." when wait is true, one
//      pass of the pump;
//   3. when the page was closed during the pump: stops here (buttons enabled, lblWait "");
//   4. body() (its own pumps and messages; a body that pumps checks the page itself);
//   5. end of the busy state: the buttons enabled, lblWait "".
CommandOutcome RunCommand(QWidget* page, const std::vector<QAbstractButton*>& buttons, QLabel* lblWait,
                          bool wait, const std::function<void()>& body);

// The frame of a page's save, after the page's own field checks (which come first and
// send nothing when they fail): RunCommand with saveButton and "Please Wait...", whose body
//   - runs writes() in skip-on-error mode: a step that throws counts as failed and the save
//     goes on (writes returns false when any step failed);
//   - shows exactly one message through MostraMsg: "Settings saved succesfully"
//     (information) or the failure's message ("Error writing to QV-HMI", warning).
// After the writes succeeded, the page's controls in `written` (all it follows when empty)
// that the user had edited count as read (Form::editsSaved), unless changed since the click.
SaveOutcome RunSave(QWidget* page, QAbstractButton* saveButton, QLabel* lblWait,
                    const std::function<bool()>& writes, const SaveFailure& failure = {},
                    const std::vector<QWidget*>& written = {});
// RunSave for writes that first check values computed from the device (a step that throws
// counts as Failed): after Refused no further message is shown.
SaveOutcome RunCheckedSave(QWidget* page, QAbstractButton* saveButton, QLabel* lblWait,
                           const std::function<SaveWrites()>& writes, const SaveFailure& failure = {},
                           const std::vector<QWidget*>& written = {});

// One step of a save in skip-on-error mode: runs step and gives its result, or false
// when it threw.
bool SaveStep(const std::function<bool()>& step);

// True while a save frame or another command runs (the shared busy state, held by the
// request layer so that the main window's service buttons keep it too).
bool SaveRunning();

}  // namespace lq
