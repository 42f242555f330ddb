// SPDX-License-Identifier: MIT
#pragma once

#include "support/Windows.h"

#include <QObject>

#include <memory>

// A test case whose every test starts with fresh windows and no adapter; a test that
// needs one starts it as COM1 with StartAdapter and keeps it in adapter_.
class SessionTest : public QObject {
    Q_OBJECT
protected slots:
    void initTestCase() { UseWindowFont(); }
    void init()
    {
        adapter_.reset();
        FreshWindows();
    }
    void cleanup() { adapter_.reset(); }

protected:
    std::unique_ptr<sim::SimAdapter> adapter_;
};
