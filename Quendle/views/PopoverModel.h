#pragma once
// The popover's view of the monitor for QML (type `PopoverModel` of "Quendle" 1.0): every text,
// list and flag the popover's QML binds to, computed by the functions of Popover and
// Recommendation, and the actions of its buttons. It re-reads the monitor whenever one of the
// monitor's properties changes.

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <functional>

#include "Quendle/app/Monitor.h"
#include "Quendle/views/CardList.h"
#include "Quendle/views/KeyedList.h"
#include "Quendle/views/LoginSwitch.h"
#include "Quendle/views/MeasurementsModel.h"

namespace Quendle {

// The app's monitor as the QML type `Monitor` of "Quendle" 1.0, so that a view declares the
// monitor it is given as one; only the app makes it.
struct MonitorForeign {
    Q_GADGET
    QML_FOREIGN(Quendle::Monitor)
    QML_NAMED_ELEMENT(Monitor)
    QML_UNCREATABLE("The app makes its one monitor.")
};

// The restart advice's card: its texts, all empty while there is none.
struct RestartAdvice {
    Q_GADGET
    QML_VALUE_TYPE(restartAdvice)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QString impact MEMBER impact)
    Q_PROPERTY(QString accessibility MEMBER accessibility)
public:
    QString id;
    QString title;
    QString detail;
    QString impact;
    QString accessibility;
    bool operator==(const RestartAdvice&) const = default;
};

class PopoverModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Quendle::Monitor* monitor READ monitor WRITE setMonitor NOTIFY monitorChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY changed)
    Q_PROPERTY(bool hasDiagnosis READ hasDiagnosis NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(Quendle::RestartAdvice restart READ restart NOTIFY changed)
    Q_PROPERTY(QStringList featuredKeys READ featuredKeys NOTIFY changed)
    Q_PROPERTY(bool severe READ severe NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(QString sourceLine READ sourceLine NOTIFY changed)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY changed)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)
    Q_PROPERTY(bool showDetails READ showDetails WRITE setShowDetails NOTIFY changed)
    Q_PROPERTY(Quendle::KeyedList* sections READ sections CONSTANT)
    // The sections that the details switch adds, in order, whether it is on or off.
    Q_PROPERTY(QStringList detailSections READ detailSections NOTIFY changed)
    // The cards, keyed by their findings' ids, with their content as roles.
    Q_PROPERTY(Quendle::CardList* recommendations READ recommendations CONSTANT)
    // What the measurement views show, for the same monitor; its featured groups are this model's.
    Q_PROPERTY(Quendle::MeasurementsModel* measurements READ measurements CONSTANT)
    // The settings panel's open-at-login switch (on under a demo monitor).
    Q_PROPERTY(Quendle::LoginSwitch* login READ login CONSTANT)

public:
    explicit PopoverModel(QObject* parent = nullptr);
    ~PopoverModel() override;

    static constexpr int copiedMilliseconds = 3000;
    static constexpr int askCopiedMilliseconds = 2000;

    Monitor* monitor() const;
    void setMonitor(Monitor* monitor);

    QString headline() const;
    bool hasSnapshot() const;
    bool hasDiagnosis() const;
    QString note() const;
    RestartAdvice restart() const;
    QStringList featuredKeys() const;
    bool severe() const;
    QString statusLine() const;
    QString sourceLine() const;
    // "Quendle 1.2.3", the settings panel's last line.
    QString versionLine() const;
    bool isRefreshing() const;
    bool canCopy() const { return hasDiagnosis(); }
    bool copied() const { return copied_; }
    bool showDetails() const;
    void setShowDetails(bool show);
    KeyedList* sections() const { return sections_; }
    QStringList detailSections() const { return detailSections_; }
    CardList* recommendations() const { return recommendations_; }
    MeasurementsModel* measurements() const { return measurements_; }
    LoginSwitch* login() const { return login_; }

    // One recommendation card's content: id, title, detail, impact, impactLabel, accessibility, row,
    // fixTitle, confirmTitle, question, stateText, askCopied, iconPath, iconSymbol,
    // share and shareText (only with a share of memory). Empty for an unknown id.
    QVariantMap card(const QString& id) const;
    Q_INVOKABLE double scrollHeight(double maxHeight, double contentHeight) const;
    Q_INVOKABLE double scrollToShow(double contentY, double viewHeight, double contentHeight, double top,
                                    double height) const;

    // The buttons.
    Q_INVOKABLE void ask(const QString& id);
    Q_INVOKABLE void confirm(const QString& id);
    Q_INVOKABLE void cancel(const QString& id);
    Q_INVOKABLE void askAI(const QString& id);
    Q_INVOKABLE void openActivityMonitor();
    Q_INVOKABLE void copyForAI();
    Q_INVOKABLE void refreshNow();
    Q_INVOKABLE void quit();

signals:
    void monitorChanged();
    void changed();

private:
    void update();
    void schedule(int milliseconds, std::function<void()> action);

    QPointer<Monitor> monitor_;
    QList<QMetaObject::Connection> connections_;
    KeyedList* sections_;
    QStringList detailSections_;
    CardList* recommendations_;
    MeasurementsModel* measurements_;
    LoginSwitch* login_;
    bool copied_ = false;
    QSet<QString> askCopied_;
};

}  // namespace Quendle
