// Date and time pickers whose changes the page's edit rule can tell apart.
#pragma once
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace lq {

// A date or time picker that tells the user's changes from the program's: a change made by
// typing, the arrows, the wheel or the calendar is the user's (followEdits marks it); a
// change made by setDate, setTime or setDateTime is the program's.
class UserPicker {
public:
    virtual ~UserPicker() = default;
    // True while a change now would be the user's.
    virtual bool changingByUser() const = 0;
};
template <class Base>
class Picker : public Base, public UserPicker {
public:
    using Base::Base;
    bool changingByUser() const override {
        if (byUser_ > 0)
            return true;
        // A date picked in the open calendar.
        const QWidget* calendar = this->calendarPopup() ? this->calendarWidget() : nullptr;
        return calendar && calendar->isVisible();
    }
    void stepBy(int steps) override {
        const ByUser u(this);
        Base::stepBy(steps);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const ByUser u(this);
        Base::keyPressEvent(e);
    }
    void inputMethodEvent(QInputMethodEvent* e) override {
        const ByUser u(this);
        Base::inputMethodEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        const ByUser u(this);  // typed text taken as it stands
        Base::focusOutEvent(e);
    }

private:
    struct ByUser {
        explicit ByUser(Picker* p) : p_(p) { ++p_->byUser_; }
        ~ByUser() { --p_->byUser_; }
        ByUser(const ByUser&) = delete;
        ByUser& operator=(const ByUser&) = delete;
        Picker* p_;
    };
    int byUser_ = 0;
};

}  // namespace lq
