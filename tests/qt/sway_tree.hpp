// The window that sway shows for a process, as its control socket (SWAYSOCK)
// tells it; nothing while it shows none.
#pragma once

#include <functional>
#include <optional>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace doravel::test {

inline std::optional<QJsonObject> sway_window_of(qint64 pid) {
    QProcess swaymsg;
    swaymsg.start("swaymsg", {"-r", "-t", "get_tree"});
    if (!swaymsg.waitForFinished(10000)) return std::nullopt;
    std::function<std::optional<QJsonObject>(const QJsonObject&)> find = [&](const QJsonObject& node) {
        if (node["pid"].toInteger() == pid) return std::optional<QJsonObject>(node);
        for (const char* children : {"nodes", "floating_nodes"})
            for (const QJsonValue child : node[children].toArray())
                if (auto found = find(child.toObject())) return found;
        return std::optional<QJsonObject>();
    };
    return find(QJsonDocument::fromJson(swaymsg.readAllStandardOutput()).object());
}

}  // namespace doravel::test
