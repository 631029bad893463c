#pragma once
// The dialog in which the person answers an agent's fix request, laid out as a system alert: the
// app's icon beside the texts, the message in bold over the informative text, the agent's own
// paragraph in lines of its own under it, and the two buttons in the order the platform gives an
// accept and a reject button. Every text is shown as written, never as markup.

#include <QDialog>

#include "Quendle/app/FixRequests.h"

class QDialogButtonBox;
class QLabel;
class QPushButton;

namespace Quendle {

class FixRequestDialog : public QDialog {
    Q_OBJECT

public:
    // The message is the window's title too: window lists and the window system name it by it.
    explicit FixRequestDialog(const FixRequests::Dialog& texts);

    QLabel* iconLabel() const { return icon_; }
    QLabel* messageLabel() const { return message_; }
    QLabel* informativeLabel() const { return informative_; }
    QLabel* saidLabel() const { return said_; }            // null without the agent's paragraph
    QPushButton* allowButton() const { return allow_; }    // the first, the default
    QPushButton* refuseButton() const { return refuse_; }  // Escape and closing choose it too
    // Whether the person chose the first button.
    bool allowed() const { return chosen_ == allow_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitTexts();

    QLabel* icon_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* informative_ = nullptr;
    QLabel* said_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QPushButton* allow_ = nullptr;
    QPushButton* refuse_ = nullptr;
    QPushButton* chosen_ = nullptr;
};

namespace FixRequests {

// The real confirmation: a FixRequestDialog, application-modal and brought to the front, without
// an event loop of its own. Its first button takes no key and no click until the dialog has been
// shown, in front, for a second (a key held down when it appeared never counts); "Don't Allow",
// Escape and closing it answer at once.
Confirmation& dialogConfirmation();
inline constexpr int kFirstButtonDelay = 1000;  // milliseconds

}  // namespace FixRequests

}  // namespace Quendle
