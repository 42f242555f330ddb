// SPDX-License-Identifier: MIT
#pragma once

// The simulated adapter and the line around it, for every test that needs them: an
// adapter on a pseudo-terminal and another program that holds a device.

#include "sim/SimAdapter.h"
#include "support/Bytes.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A simulated adapter serving a new pseudo-terminal; the test stops when it cannot start.
inline std::unique_ptr<sim::SimAdapter> StartSimAdapter(sim::AdapterOptions options = {})
{
    auto adapter = std::make_unique<sim::SimAdapter>(options);
    std::string error;
    if (!adapter->start(&error))
        qFatal("simulated adapter: %s", error.c_str());
    return adapter;
}

inline QString DeviceOfAdapter(const sim::SimAdapter& adapter)
{
    return QString::fromStdString(adapter.devicePath());
}

// Another program (tests/support/hold_port) that holds a device open until it is told
// to let go: with its lock file, as serial programs hold one, or with "--plain" as a bare
// open(), or with "--path-only" as a descriptor that only names the device.
class PortHolderProcess {
public:
    PortHolderProcess(const QString& program, const QStringList& arguments)
    {
        process_.start(program, arguments);
        holds_ = process_.waitForReadyRead(5000) && process_.readLine().trimmed() == "held";
        if (!holds_)
            qWarning("hold_port: %s", process_.readAllStandardError().constData());
    }
    ~PortHolderProcess() { letGo(); }
    PortHolderProcess(const PortHolderProcess&) = delete;
    PortHolderProcess& operator=(const PortHolderProcess&) = delete;

    // True once the program said it holds the device.
    bool holds() const { return holds_; }
    qint64 pid() const { return process_.processId(); }
    void letGo()
    {
        process_.closeWriteChannel();
        process_.waitForFinished(5000);
        holds_ = false;
    }

private:
    QProcess process_;
    bool holds_ = false;
};
