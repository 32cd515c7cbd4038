/*
 * Puts a virtual D-Bus object in front of the one Qt registers for accessibility, so that a screen
 * reader can ask for the links in a text. A call is matched to an accessible object through its
 * path, then answered here or passed on to Qt's object. Texts that implement AccessibleHypertext
 * answer for their links, and each link's hyperlink answers under a path of its own. The swap
 * needs Qt's object to be registered first, so it is tried at once and again, through the event
 * loop, when accessibility becomes active.
 */
#include "ui/qt/hypertext_bridge.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>

namespace doravel::ui {
namespace {

// Where Qt's bridge keeps its objects, and the connection it opens to the
// accessibility bus, by the name it gives it.
const QString kObjects = QStringLiteral("/org/a11y/atspi/accessible");
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kNull = QStringLiteral("/org/a11y/atspi/null");
const QString kConnection = QStringLiteral("a11y");

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kHypertext = QStringLiteral("org.a11y.atspi.Hypertext");
const QString kHyperlink = QStringLiteral("org.a11y.atspi.Hyperlink");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// An object on the bus: (so).
struct Reference {
    QString service;
    QDBusObjectPath path;
};

// Writes the two fields as one structure, in the order of the signature (so); the reading operator
// below must keep the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const Reference& reference) {
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Reference& reference) {
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

}  // namespace
}  // namespace doravel::ui

// Stands at global scope, as the macro requires, and before the first QVariant::fromValue of a
// Reference; hence the namespaces are closed and opened again around it.
Q_DECLARE_METATYPE(doravel::ui::Reference)

namespace doravel::ui {
namespace {

// Paths as Qt's bridge gives them: the object's unique id under kObjects.
QString pathOf(QAccessibleInterface* object) {
    // A missing object still needs a well-formed path, since D-Bus does not allow an empty one in
    // a reply.
    if (object == nullptr || !object->isValid()) return kNull;
    if (object->role() == QAccessible::Application) return kRoot;
    return kObjects + QLatin1Char('/') + QString::number(QAccessible::uniqueId(object));
}

// A link's hyperlink has a path of its own under the link's: a reader keeps
// one object for each path, and the two are not of one kind.
const QString kHyperlinkPart = QStringLiteral("/hyperlink");

// The reverse of pathOf: kObjects followed by "/12/hyperlink" sets the flag, loses the suffix and
// looks up id 12. The flag tells of the suffix alone and is set even when null is returned, so
// callers must check both. The root has no number and gives null.
QAccessibleInterface* objectAt(QStringView path, bool* hyperlink = nullptr) {
    if (hyperlink != nullptr) *hyperlink = path.endsWith(kHyperlinkPart);
    if (path.endsWith(kHyperlinkPart)) path.chop(kHyperlinkPart.size());
    if (!path.startsWith(kObjects + QLatin1Char('/')) || path == kRoot) return nullptr;
    bool number = false;
    const QAccessible::Id id = path.mid(kObjects.size() + 1).toUInt(&number);
    if (!number) return nullptr;
    QAccessibleInterface* object = QAccessible::accessibleInterface(id);
    return object != nullptr && object->isValid() ? object : nullptr;
}

// The service is this connection's own unique name, as the objects live in this process. The null
// path never gets the hyperlink suffix, so a reader can still recognise it.
QVariant referenceTo(const QDBusConnection& bus, QAccessibleInterface* object, bool hyperlink = false) {
    const QString path = pathOf(object);
    return QVariant::fromValue(
        Reference{bus.baseService(), QDBusObjectPath(hyperlink && path != kNull ? path + kHyperlinkPart : path)});
}

// The interfaces Qt's bridge lists for an object, with Hypertext.
QStringList interfacesOf(QAccessibleInterface* object) {
    // This list replaces Qt's answer instead of adding to it, so an interface left out here is one
    // the reader is not told about, even though Qt would still serve it.
    QStringList names{kAccessible};
    const QAccessible::Role role = object->role();
    if (!object->rect().isEmpty() || (object->object() != nullptr && object->object()->isWidgetType()) ||
        role == QAccessible::ListItem || role == QAccessible::Cell || role == QAccessible::TreeItem ||
        role == QAccessible::Row)
        names << QStringLiteral("org.a11y.atspi.Component");
    if (object->actionInterface() != nullptr || object->valueInterface() != nullptr)
        names << QStringLiteral("org.a11y.atspi.Action");
    if (object->textInterface() != nullptr) names << QStringLiteral("org.a11y.atspi.Text");
    if (object->editableTextInterface() != nullptr) names << QStringLiteral("org.a11y.atspi.EditableText");
    if (object->valueInterface() != nullptr) names << QStringLiteral("org.a11y.atspi.Value");
    if (object->tableInterface() != nullptr) names << QStringLiteral("org.a11y.atspi.Table");
    names << kHypertext;
    return names;
}

const char* const kHypertextXml =
    "  <interface name=\"org.a11y.atspi.Hypertext\">\n"
    "    <method name=\"GetNLinks\"><arg direction=\"out\" type=\"i\"/></method>\n"
    "    <method name=\"GetLink\"><arg direction=\"in\" type=\"i\" name=\"linkIndex\"/>"
    "<arg direction=\"out\" type=\"(so)\"/></method>\n"
    "    <method name=\"GetLinkIndex\"><arg direction=\"in\" type=\"i\" name=\"characterIndex\"/>"
    "<arg direction=\"out\" type=\"i\"/></method>\n"
    "  </interface>\n";

// Stands alone as the description of a hyperlink path, whereas the Hypertext part above is
// appended to what Qt says of the same object.
const char* const kHyperlinkXml =
    "  <interface name=\"org.a11y.atspi.Hyperlink\">\n"
    "    <property access=\"read\" type=\"i\" name=\"NAnchors\"/>\n"
    "    <property access=\"read\" type=\"i\" name=\"StartIndex\"/>\n"
    "    <property access=\"read\" type=\"i\" name=\"EndIndex\"/>\n"
    "    <method name=\"GetObject\"><arg direction=\"in\" type=\"i\" name=\"i\"/>"
    "<arg direction=\"out\" type=\"(so)\"/></method>\n"
    "    <method name=\"GetURI\"><arg direction=\"in\" type=\"i\" name=\"i\"/>"
    "<arg direction=\"out\" type=\"s\"/></method>\n"
    "    <method name=\"GetIndexRange\"><arg direction=\"out\" type=\"i\"/><arg direction=\"out\" type=\"i\"/>"
    "</method>\n"
    "    <method name=\"IsValid\"><arg direction=\"out\" type=\"b\"/></method>\n"
    "  </interface>\n";

class Bridge : public QDBusVirtualObject {
public:
    // Qt's object is also the parent, so the bridge is deleted along with it and qt_ does not
    // dangle.
    explicit Bridge(QDBusVirtualObject* qt) : QDBusVirtualObject(qt), qt_(qt) {}

    QString introspect(const QString& path) const override {
        bool hyperlink = false;
        QAccessibleInterface* object = objectAt(path, &hyperlink);
        if (hyperlink)
            return object != nullptr && object->hyperlinkInterface() != nullptr ? QString::fromLatin1(kHyperlinkXml)
                                                                                : QString();
        QString xml = qt_->introspect(path);
        // A cross-cast from one interface class to an unrelated one: it finds accessibles that
        // implement both, and gives null for a null object.
        if (dynamic_cast<AccessibleHypertext*>(object) != nullptr) xml += QLatin1String(kHypertextXml);
        return xml;
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        bool hyperlink = false;
        QAccessibleInterface* object = objectAt(message.path(), &hyperlink);
        if (hyperlink) {
            // Hyperlink paths are unknown to Qt's bridge, so these calls are never handed on.
            // False leaves the error reply to QtDBus.
            if (object == nullptr || object->hyperlinkInterface() == nullptr) return false;
            if (!answerHyperlink(object, Call(message, bus)))
                bus.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
            return true;
        }
        auto* hypertext = dynamic_cast<AccessibleHypertext*>(object);
        if (hypertext != nullptr && answerHypertext(object, *hypertext, Call(message, bus))) return true;
        return qt_->handleMessage(message, bus);
    }

private:
    // A call as its interface and member name; a property is read as Get
    // with the interface and the property's name.
    struct Call {
        // Reading StartIndex of the Hyperlink interface through Properties.Get becomes interface
        // Hyperlink, member "GetStartIndex", so properties and methods share one chain of
        // comparisons. A missing or non-numeric first argument reads as 0.
        Call(const QDBusMessage& message, const QDBusConnection& bus)
            : message(message),
              bus(bus),
              interface(message.interface()),
              member(message.member()),
              first(message.arguments().value(0).toInt()) {
            const QVariantList arguments = message.arguments();
            if (interface != kProperties) return;
            const bool get = member == QLatin1String("Get") && arguments.size() == 2;
            // Other Properties calls, such as GetAll, end with both names empty and match nothing:
            // a hypertext's call then goes to Qt, a hyperlink's gets the unknown method error.
            interface = get ? arguments.at(0).toString() : QString();
            member = get ? QLatin1String("Get") + arguments.at(1).toString() : QString();
        }
        bool reply(const QVariant& value) const { return bus.send(message.createReply(value)); }
        // Properties.Get is declared to return a variant, so the value is wrapped once more than a
        // method's result.
        bool property(const QVariant& value) const { return reply(QVariant::fromValue(QDBusVariant(value))); }
        bool is(const QString& name) const { return member == name; }

        // Both references are borrowed from handleMessage, so a Call must not outlive the call it
        // describes.
        const QDBusMessage& message;
        const QDBusConnection& bus;
        QString interface;
        QString member;
        int first;  // the first argument, as a number
    };

    // False sends the untouched message on to Qt, which keeps serving the text's other interfaces.
    static bool answerHypertext(QAccessibleInterface* object, const AccessibleHypertext& hypertext, const Call& call) {
        if (call.interface == kAccessible && call.is(QStringLiteral("GetInterfaces")))
            return call.reply(interfacesOf(object));
        if (call.interface != kHypertext) return false;
        if (call.is(QStringLiteral("GetNLinks"))) return call.reply(hypertext.linkCount());
        if (call.is(QStringLiteral("GetLinkIndex"))) return call.reply(hypertext.linkIndexAt(call.first));
        if (!call.is(QStringLiteral("GetLink"))) return false;
        // With 3 links, indexes 0 to 2 give a hyperlink path; -1 or 3 gives the null reference,
        // not an error.
        const bool known = call.first >= 0 && call.first < hypertext.linkCount();
        return call.reply(referenceTo(call.bus, known ? hypertext.link(call.first) : nullptr, true));
    }

    // The caller has already checked that the hyperlink interface is there.
    static bool answerHyperlink(QAccessibleInterface* object, const Call& call) {
        const QAccessibleHyperlinkInterface* link = object->hyperlinkInterface();
        if (call.interface != kHyperlink) return false;
        // Each link has one anchor, which is why GetObject and GetURI below accept index 0 alone.
        if (call.is(QStringLiteral("GetNAnchors"))) return call.property(1);
        if (call.is(QStringLiteral("GetStartIndex"))) return call.property(link->startIndex());
        if (call.is(QStringLiteral("GetEndIndex"))) return call.property(link->endIndex());
        // Leads back from the hyperlink's path to the link's own accessible, so the suffix is left
        // off.
        if (call.is(QStringLiteral("GetObject")))
            return call.reply(referenceTo(call.bus, call.first == 0 ? object : nullptr));
        if (call.is(QStringLiteral("GetURI"))) return call.reply(call.first == 0 ? link->anchorTarget() : QString());
        if (call.is(QStringLiteral("IsValid"))) return call.reply(link->isValid());
        if (!call.is(QStringLiteral("GetIndexRange"))) return false;
        // Two separate return values, which reply() cannot carry, so the message is built by hand.
        QDBusMessage range = call.message.createReply();
        range << link->startIndex() << link->endIndex();
        return call.bus.send(range);
    }

    QDBusVirtualObject* qt_;
};

// Qt's bridge registers its objects once the bus says a reader listens;
// the bridge here then takes their place and passes them every call it
// does not answer itself. A call that comes in the moment between the two
// registrations finds no object, and is answered with an error.
bool putInPlace() {
    // Looks up an already open connection by name; if there is none, the result is simply not
    // connected.
    QDBusConnection bus(kConnection);
    if (!bus.isConnected()) return false;
    QObject* registered = bus.objectRegisteredAt(kObjects);
    // Without this check a second call would wrap the bridge in another bridge.
    if (dynamic_cast<Bridge*>(registered) != nullptr) return true;
    auto* qt = qobject_cast<QDBusVirtualObject*>(registered);
    if (qt == nullptr) return false;
    // QtDBus must know the type before a Reference can be sent in a reply.
    qDBusRegisterMetaType<Reference>();
    auto* bridge = new Bridge(qt);
    // The path has to be free before another object can take it. Unregistering does not delete
    // Qt's object, which the bridge goes on using.
    bus.unregisterObject(kObjects, QDBusConnection::UnregisterTree);
    if (bus.registerVirtualObject(kObjects, bridge, QDBusConnection::SubPath)) return true;
    // If the bridge cannot be registered, Qt's object goes back, so that the reader keeps what it
    // had before.
    bus.registerVirtualObject(kObjects, qt, QDBusConnection::SubPath);
    delete bridge;
    return false;
}

class WhenActive : public QAccessible::ActivationObserver {
public:
    // Told before Qt's bridge registers its objects: the bridge here comes
    // once the event loop runs again.
    void accessibilityActiveChanged(bool active) override {
        // Queued, because at this moment there is no object of Qt's to replace yet.
        if (active && QCoreApplication::instance() != nullptr)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { putInPlace(); }, Qt::QueuedConnection);
    }
};

}  // namespace

void serveHypertext() {
    static WhenActive observer;
    // A static initialiser runs once, so repeated calls do not install the observer again.
    static const bool observed = (QAccessible::installActivationObserver(&observer), true);
    (void)observed;
    // The observer hears of changes only, so a bridge that is already active is handled here. The
    // result can be ignored: a later activation tries again.
    putInPlace();
}

}  // namespace doravel::ui
