// SharedSnapshot: readers copying while a writer replaces, and a replaced value whose last
// owner's destructor reads the snapshot again.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "util/sharedsnapshot.h"

namespace {

struct Version
{
    explicit Version(int n) : number(n), check(-n) {}
    int number;
    int check; // written with `number`: a reader seeing a half-published value finds them apart
};

TEST(SharedSnapshot, ReadersSeeWholeValuesInPublishingOrder)
{
    SharedSnapshot<const Version> snapshot(std::make_shared<const Version>(0));
    constexpr int kLast = 20000;
    std::atomic<bool> failed{false};

    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            int seen = 0;
            while (seen < kLast) {
                const auto value = snapshot.load();
                if (!value || value->check != -value->number || value->number < seen) {
                    failed = true;
                    return;
                }
                seen = value->number;
            }
        });
    }
    for (int n = 1; n <= kLast; ++n)
        snapshot.store(std::make_shared<const Version>(n));
    for (auto& reader : readers)
        reader.join();

    EXPECT_FALSE(failed) << "a reader saw a torn value or an older one after a newer";
    EXPECT_EQ(snapshot.load()->number, kLast);
}

// The replaced value is let go after the lock: its destructor may read the snapshot (a state
// whose teardown asks for the current state) without waiting on itself forever.
struct Reentrant
{
    SharedSnapshot<Reentrant>* owner = nullptr;
    std::shared_ptr<Reentrant>* seenOnDestruction = nullptr;
    ~Reentrant()
    {
        if (owner)
            *seenOnDestruction = owner->load();
    }
};

TEST(SharedSnapshot, ReplacedValueIsReleasedOutsideTheLock)
{
    SharedSnapshot<Reentrant> snapshot;
    EXPECT_EQ(snapshot.load(), nullptr);

    std::shared_ptr<Reentrant> seen;
    auto first = std::make_shared<Reentrant>();
    first->owner = &snapshot;
    first->seenOnDestruction = &seen;
    snapshot.store(std::move(first));

    auto second = std::make_shared<Reentrant>();
    Reentrant* const secondRaw = second.get();
    snapshot.store(std::move(second)); // the first value's last owner goes here

    EXPECT_EQ(seen.get(), secondRaw);
    seen.reset();
    snapshot.store(nullptr);
}

} // namespace
