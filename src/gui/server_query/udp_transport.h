#pragma once

// The server query's transport as Qt Network makes it: one dual-stack UDP socket for every game
// server, and the query's own name lookups.

#include "gui/server_query/name_lookups.h"
#include "gui/server_query/query_transport.h"

#include <QObject>
#include <QUdpSocket>

namespace duskpine::server_list {

class UdpTransport final : public QObject, public QueryTransport {
public:
    UdpTransport();

    void set_handlers(std::function<void()> ready, Resolved resolved) override;
    void send(const std::string& host, quint16 port, std::string_view packet) override;
    void read(const Take& take) override;
    bool has_pending() const override { return socket_.hasPendingDatagrams(); }
    quint16 local_port() const override { return socket_.localPort(); }

    bool look_up(const std::string& key, const std::string& name) override {
        return names_.start(key, name);
    }
    void cancel_look_up(const std::string& key) override { names_.cancel(key); }
    void set_resolve(Resolve resolve) override { names_.set_resolve(std::move(resolve)); }

private:
    QUdpSocket socket_;
    std::function<void()> ready_;
    Resolved resolved_;
    NameLookups names_;
};

} // namespace duskpine::server_list
