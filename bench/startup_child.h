#pragma once

// What the start-up benchmark's two programs share: the report a child gives of its first paint
// and its memory, and the plain windows that the launcher is measured against.

#include "memory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <string>

namespace duskpine::bench {

// Reports once the window's first paint pass has run and been flushed. Watches every widget:
// a window whose children cover it wholly gets no paint event of its own. The report is posted
// ahead of everything else waiting, so that work queued behind the first frame isn't counted.
class FirstPaintReport final : public QObject {
public:
    explicit FirstPaintReport(QObject* parent = nullptr) : QObject(parent) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
        }
        return false;
    }

protected:
    void customEvent(QEvent*) override {
        // The paint is reported first: reading the memory figures walks the process's whole
        // page table (half a millisecond to a millisecond here), which is no part of start-up.
        std::printf("painted\n");
        std::fflush(stdout);
        std::printf("memory %ld %ld\n", peak_rss_kib(), private_dirty_kib());
        std::fflush(stdout);
        // Half a second later the launcher's first fetch (to a closed port) has been made and
        // answered.
        QTimer::singleShot(500, [] {
            std::printf("settled %ld\n", peak_rss_kib());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }

private:
    bool seen_ = false;
};

// A window of the launcher's size: empty ("empty"), or with one label and one button ("label").
inline std::unique_ptr<QWidget> reference_window(const std::string& kind) {
    auto window = std::make_unique<QWidget>();
    window->resize(980, 650);
    if (kind == "label") {
        auto* column = new QVBoxLayout(window.get());
        column->addWidget(new QLabel(QStringLiteral("Consultando servidores..."), window.get()));
        column->addWidget(new QPushButton(QStringLiteral("Atualizar agora"), window.get()));
    }
    return window;
}

} // namespace duskpine::bench
