#pragma once
// The popover's view of the monitor for QML (type `PopoverModel` of "Quendle" 1.0): every text,
// list and flag the popover's QML binds to, computed by the functions of Popover and
// Recommendation, and the actions of its buttons. It re-reads the monitor whenever one of the
// monitor's properties changes, and announces the properties whose values changed.

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>

#include "Corvane/Verdict.h"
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
    // Each property announces its own change, made by the monitor's changes it depends on.
    Q_PROPERTY(QString headline READ headline NOTIFY headlineChanged)
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY hasSnapshotChanged)
    Q_PROPERTY(bool hasDiagnosis READ hasDiagnosis NOTIFY hasDiagnosisChanged)
    Q_PROPERTY(QString note READ note NOTIFY noteChanged)
    Q_PROPERTY(Quendle::RestartAdvice restart READ restart NOTIFY restartChanged)
    Q_PROPERTY(QStringList featuredKeys READ featuredKeys NOTIFY featuredKeysChanged)
    Q_PROPERTY(bool severe READ severe NOTIFY severeChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusLineChanged)
    Q_PROPERTY(QString sourceLine READ sourceLine NOTIFY sourceLineChanged)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    // Copying needs a diagnosis.
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY hasDiagnosisChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(bool showDetails READ showDetails WRITE setShowDetails NOTIFY showDetailsChanged)
    Q_PROPERTY(Quendle::KeyedList* sections READ sections CONSTANT)
    // The sections that the details switch adds, in order, whether it is on or off.
    Q_PROPERTY(QStringList detailSections READ detailSections NOTIFY detailSectionsChanged)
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

    QString headline() const { return shown_.headline; }
    bool hasSnapshot() const { return shown_.hasSnapshot; }
    bool hasDiagnosis() const { return shown_.hasDiagnosis; }
    QString note() const { return shown_.note; }
    RestartAdvice restart() const { return shown_.restart; }
    QStringList featuredKeys() const { return shown_.featuredKeys; }
    bool severe() const { return shown_.severe; }
    QString statusLine() const { return shown_.statusLine; }
    QString sourceLine() const { return shown_.sourceLine; }
    // "Quendle 1.2.3", the settings panel's last line.
    QString versionLine() const;
    bool isRefreshing() const { return shown_.isRefreshing; }
    bool canCopy() const { return hasDiagnosis(); }
    bool copied() const { return shown_.copied; }
    bool showDetails() const { return shown_.showDetails; }
    void setShowDetails(bool show);
    KeyedList* sections() const { return sections_; }
    QStringList detailSections() const { return shown_.detailSections; }
    CardList* recommendations() const { return recommendations_; }
    MeasurementsModel* measurements() const { return measurements_; }
    LoginSwitch* login() const { return login_; }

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
    void headlineChanged();
    void hasSnapshotChanged();
    void hasDiagnosisChanged();
    void noteChanged();
    void restartChanged();
    void featuredKeysChanged();
    void severeChanged();
    void statusLineChanged();
    void sourceLineChanged();
    void isRefreshingChanged();
    void copiedChanged();
    void showDetailsChanged();
    void detailSectionsChanged();

private:
    // The properties' values, as the last update read them from the monitor.
    struct Shown {
        QString headline;
        bool hasSnapshot = false;
        bool hasDiagnosis = false;
        QString note;
        RestartAdvice restart;
        QStringList featuredKeys;
        bool severe = false;
        QString statusLine;
        QString sourceLine;
        bool isRefreshing = false;
        bool copied = false;
        bool showDetails = false;
        QStringList detailSections;
    };

    // Reads the monitor again: the properties first, then the lists (whose new delegates read
    // them), then the properties' changes are announced.
    void update();
    // One recommendation card's content.
    CardList::Card card(const Corvane::Finding& finding) const;
    void setCopied(bool copied);
    void schedule(int milliseconds, std::function<void()> action);

    QPointer<Monitor> monitor_;
    QList<QMetaObject::Connection> connections_;
    KeyedList* sections_;
    CardList* recommendations_;
    MeasurementsModel* measurements_;
    LoginSwitch* login_;
    Shown shown_;
    bool copied_ = false;
    QSet<QString> askCopied_;
};

}  // namespace Quendle
