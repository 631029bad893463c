#include "Quendle/app/FixRequestDialog.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>

#include "Quendle/app/Woosh.h"

namespace Quendle {

namespace {

constexpr int kIndent = 7;        // between the icon and the texts
constexpr int kParagraphGap = 7;  // above and below the informative text
constexpr int kSoftLimit = 500;   // the widest the dialog grows for its message alone
constexpr int kHardLimit = 1000;  // the widest it ever grows, on a screen wider than 1024
constexpr int kHardMargin = 480;  // what it leaves of such a screen at the least
constexpr int kTitleMargin = 50;  // beside the title in the window manager's title bar

// The first button of a dialog: held back until the dialog has been in front for a while, so that
// a key or a click meant for another window can never choose it. While held it is disabled and
// Return, Enter and Space do nothing anywhere in the dialog; Escape and the other button work
// throughout. A key held down repeats and never counts: it was pressed for something else, or
// not just now.
class FirstButtonGuard : public QObject {
public:
    FirstButtonGuard(QDialog* dialog, QPushButton* button) : QObject(dialog), button_(button) {
        timer_.setSingleShot(true);
        timer_.setInterval(FixRequests::kFirstButtonDelay);
        connect(&timer_, &QTimer::timeout, this, [this] { release(); });
        button_->setEnabled(false);
        dialog->installEventFilter(this);
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) b->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::WindowActivate:
                if (!button_->isEnabled()) timer_.start();
                break;
            case QEvent::WindowDeactivate: hold(); break;
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                auto* key = static_cast<QKeyEvent*>(event);
                const bool chooses =
                    key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
                if (chooses && (key->isAutoRepeat() || !button_->isEnabled())) return true;
                break;
            }
            default: break;
        }
        return false;
    }

private:
    void hold() {
        timer_.stop();
        button_->setEnabled(false);
    }
    // The button is the default again and takes the focus back, so that Return chooses it.
    void release() {
        button_->setEnabled(true);
        button_->setDefault(true);
        button_->setFocus(Qt::OtherFocusReason);
    }

    QPushButton* button_;
    QTimer timer_;
};

// What assistive technologies hear of the dialog: an alert named by its title, its message as
// the value and the informative text as the help.
class AlertAccessible : public QAccessibleWidget {
public:
    explicit AlertAccessible(FixRequestDialog* dialog) : QAccessibleWidget(dialog, QAccessible::AlertMessage) {}
    QString text(QAccessible::Text which) const override {
        const auto* dialog = static_cast<const FixRequestDialog*>(widget());
        if (which == QAccessible::Value) return dialog->messageLabel()->text();
        if (which == QAccessible::Help) return dialog->informativeLabel()->text();
        return QAccessibleWidget::text(which);
    }
};

QAccessibleInterface* alertAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String(FixRequestDialog::staticMetaObject.className())) return nullptr;
    return new AlertAccessible(static_cast<FixRequestDialog*>(object));
}

}  // namespace

FixRequestDialog::FixRequestDialog(const FixRequests::Dialog& texts) {
    [[maybe_unused]] static const bool accessible = [] {
        QAccessible::installFactory(alertAccessible);
        return true;
    }();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QString::fromStdString(texts.message));

    // The app's icon at the size of a message box's icon.
    icon_ = new QLabel(this);
    icon_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    const qreal ratio = devicePixelRatioF();
    QPixmap icon = QPixmap::fromImage(Woosh::appIcon(qRound(iconSize * ratio)));
    icon.setDevicePixelRatio(ratio);
    icon_->setPixmap(icon);

    // Agents choose part of these texts: plain text, never markup.
    const auto interaction =
        Qt::TextInteractionFlags(style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, this));
    auto label = [&](const std::string& text) {
        auto* l = new QLabel(this);
        l->setTextFormat(Qt::PlainText);
        l->setText(QString::fromStdString(text));
        l->setTextInteractionFlags(interaction);
        return l;
    };
    message_ = label(texts.message);
    message_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    QFont bold = message_->font();
    bold.setBold(true);
    message_->setFont(bold);

    buttons_ = new QDialogButtonBox(this);
    buttons_->setCenterButtons(style()->styleHint(QStyle::SH_MessageBox_CenterButtons, nullptr, this));
    allow_ = buttons_->addButton(QString::fromStdString(texts.allow), QDialogButtonBox::AcceptRole);
    refuse_ = buttons_->addButton(QString::fromStdString(texts.refuse), QDialogButtonBox::RejectRole);
    connect(buttons_, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        chosen_ = button == allow_ ? allow_ : refuse_;
        done(chosen_ == allow_ ? Accepted : Rejected);
    });

    // The agent's paragraph, which ends the informative text, in a label of its own a blank line
    // under the app's, wrapped to the width the other texts give the dialog. A label paints only
    // inside itself, so no mark or glyph of the agent's text reaches the lines above.
    const std::string said = texts.said.empty() ? std::string() : "\n\n" + texts.said;
    const bool apart = !said.empty() && texts.informative.size() > said.size() && texts.informative.ends_with(said);
    informative_ =
        label(apart ? texts.informative.substr(0, texts.informative.size() - said.size()) : texts.informative);
    informative_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    informative_->setWordWrap(true);
    informative_->setContentsMargins(0, kParagraphGap, 0, apart ? 0 : kParagraphGap);
    if (apart) {
        said_ = label(texts.said);
        said_->setWordWrap(true);
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        said_->setSizePolicy(policy);
        said_->setContentsMargins(0, said_->fontMetrics().lineSpacing(), 0, kParagraphGap);
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(icon_, 0, 0, 2, 1, Qt::AlignTop);
    grid->addItem(new QSpacerItem(kIndent, 1, QSizePolicy::Fixed, QSizePolicy::Fixed), 0, 1, 2, 1);
    grid->addWidget(message_, 0, 2);
    grid->addWidget(informative_, 1, 2);
    if (said_) grid->addWidget(said_, 2, 2);
    grid->addWidget(buttons_, grid->rowCount(), 0, 1, grid->columnCount());
    grid->setSizeConstraint(QLayout::SetNoConstraint);

    allow_->setDefault(true);
    new FirstButtonGuard(this, allow_);
}

// The dialog's fixed size, as a message box finds it: as wide as its message on one line, up to
// half the screen (500 at most), past which the message wraps; wide enough for the informative
// text's longest words and for the title in a title bar, but never wider than the screen allows;
// as high as its texts wrapped to that width.
void FixRequestDialog::fitTexts() {
    if (!isVisible()) return;
    const int screenWidth = screen()->availableGeometry().width();
    const int hardLimit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - kHardMargin, kHardLimit);
    const int softLimit = std::min(screenWidth / 2, kSoftLimit);
    auto minimumWidth = [this] {
        layout()->activate();
        return layout()->totalMinimumSize().width();
    };

    informative_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    message_->setWordWrap(false);
    int width = minimumWidth();
    if (width > softLimit) {
        message_->setWordWrap(true);
        width = std::max(softLimit, minimumWidth());
    }
    message_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    QSizePolicy wrapping(QSizePolicy::Minimum, QSizePolicy::Preferred);
    wrapping.setHeightForWidth(true);
    informative_->setSizePolicy(wrapping);
    width = std::min(std::max(width, minimumWidth()), hardLimit);
    wrapping.setHeightForWidth(message_->wordWrap());
    message_->setSizePolicy(wrapping);

    const QFontMetrics titleBar(QApplication::font("QMdiSubWindowTitleBar"));
    width = std::max(width, std::min(titleBar.horizontalAdvance(windowTitle()) + kTitleMargin, hardLimit));

    layout()->activate();
    const int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalMinimumSize().height();
    setFixedSize(width, height);
    QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
}

void FixRequestDialog::showEvent(QShowEvent* event) {
    chosen_ = nullptr;
    fitTexts();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    QDialog::showEvent(event);
}

void FixRequestDialog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        refuse_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace FixRequests {

namespace {

class DialogConfirmation : public Confirmation {
public:
    void confirm(const Dialog& dialog, std::function<void(bool)> answered) override {
        auto* shown = new FixRequestDialog(dialog);
        QObject::connect(shown, &QDialog::finished, shown,
                         [shown, answered = std::move(answered)] { answered(shown->allowed()); });
        shown->show();
        shown->raise();
        shown->activateWindow();
    }
};

}  // namespace

Confirmation& dialogConfirmation() {
    static DialogConfirmation confirmation;
    return confirmation;
}

}  // namespace FixRequests

}  // namespace Quendle
