#pragma once

// "Avisar quando abrir vaga": the servers the player waits on for a free slot. Each watched
// server is asked every ten seconds through the server query's pace; the first answer with
// fewer players than its most shows a desktop notification, "Vaga aberta em <name>", and ends
// the watch. A watch also ends after WATCH_LENGTH, when its server leaves the list, or when the
// player stops it. Watches live only as long as the window: none is kept.

#include "core/query/measurement.h"
#include "core/query/scheduler.h"
#include "gui/server_list/fetch.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

namespace duskpine {
class Notifier;
}

namespace duskpine::server_list {

class ServerQuery;

class SlotWatch : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t MAX_WATCHES = query::MAX_WATCHED;
    static constexpr query::Millis WATCH_LENGTH{30 * 60 * 1000};

    explicit SlotWatch(ServerQuery& query, QObject* parent = nullptr);
    ~SlotWatch() override;

    // The clock that ends watches (the system's monotonic one unless set), and where the
    // notifications go (the tray unless set). Neither is owned.
    void set_clock(const query::Clock& clock);
    void set_notifier(Notifier& notifier);

    // Starts watching the server under `key` (the query's key) shown as `name`; false when it
    // can't: no key, watched already, or MAX_WATCHES watched.
    bool start(const std::string& key, const QString& name);
    void stop(const std::string& key);
    bool watched(const std::string& key) const;
    bool room() const { return watches_.size() < MAX_WATCHES; }
    std::size_t count() const { return watches_.size(); }

    // Ends the watches whose time is up; runs by itself at each answer and at the next end.
    void end_expired();

    // "Vaga aberta em <name>"
    static QString notice(const QString& name);

Q_SIGNALS:
    // The notification for the server under key was clicked.
    void open_requested(const std::string& key);
    // A watch began or ended.
    void changed();

private:
    struct Watch {
        std::string key;
        QString name;
        query::Millis ends{0};
    };
    void measured(const std::string& key, const query::Measurement& measurement);
    // The list changed: watches of servers that it no longer has end.
    void list_changed();
    // The query and the end timer after a change of the watches.
    void apply();
    void arm();
    Notifier& notifier();

    ServerQuery& query_;
    std::unique_ptr<query::Clock> own_clock_;
    const query::Clock* clock_;
    std::unique_ptr<Notifier> own_notifier_;
    QPointer<Notifier> notifier_;
    std::vector<Watch> watches_;
    std::string notified_; // the server of the last notification shown
    QTimer end_timer_;
};

} // namespace duskpine::server_list
