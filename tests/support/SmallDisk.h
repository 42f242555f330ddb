// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <sys/mount.h>
#include <unistd.h>

// A disk of 64 kB of its own, mounted on a folder for one test, to fill up: the full
// disk a user meets, made honestly. Mounting needs root (and a system that lets it);
// where it is not possible, mounted() says so and the test skips.
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder) : folder_(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        mounted_ = ::geteuid() == 0 &&
                   ::mount("tmpfs", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }

    // Takes what room is left with a file of that name.
    void fill(const QString& name) const
    {
        QFile filler(QDir(QFile::decodeName(folder_)).filePath(name));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        // The last block may have gone in part.
        const QByteArray byte(1, 'f');
        while (filler.write(byte) == 1) {
        }
    }

private:
    QByteArray folder_;
    bool mounted_ = false;
};
