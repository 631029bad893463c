#pragma once
// The settings panel's switch that opens Quendle at login.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace Quendle {

class LoginSwitch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("given by the popover's model")
    Q_PROPERTY(bool on READ on NOTIFY onChanged)
    Q_PROPERTY(bool demo READ demo WRITE setDemo NOTIFY demoChanged)
public:
    explicit LoginSwitch(QObject* parent = nullptr);
    bool on() const { return on_; }
    bool demo() const { return demo_; }
    void setDemo(bool d);
    // The panel came on screen: show the real state again (on under "--demo").
    Q_INVOKABLE void appear();
    // The person flipped the switch: register or unregister.
    Q_INVOKABLE void flip(bool on);

    // The login item; tests substitute it.
    struct Service {
        std::function<bool()> isEnabled;
        std::function<void(bool)> set;
    };
    static Service& service();
signals:
    void onChanged();
    void demoChanged();

private:
    bool on_ = false;
    bool demo_ = false;
};

}  // namespace Quendle
