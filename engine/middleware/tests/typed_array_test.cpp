// The typed-array pool and the buffers over typed arrays, in a running engine.
#include "engine/middleware/IOTypedArray.h"
#include "engine/middleware/TypedArrayPool.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"

#include <vector>

namespace {

using engine::middleware::IOTypedArray;
using engine::middleware::TypedArrayPool;
using Kind = se::Object::TypedArrayType;

// A registration step that adds no bindings and reports success, which is enough to start an
// engine for these tests.
bool registerNothing(se::Object*) { return true; }

// The array's length in bytes, not in elements, because the pool and the buffers count in bytes.
// It stays 0 if the call fills nothing in.
std::size_t byteLength(se::Object* array) {
    uint8_t* data = nullptr;
    std::size_t length = 0;
    array->getTypedArrayData(&data, &length);
    return length;
}

// Runs each test inside a freshly started engine and checks afterwards that the number of script
// objects is back where it was before the start. A test that stops the engine itself must start it
// again before it ends.
class TypedArrayTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override {
        // Counted before the engine starts, so objects made during the start must also be gone by
        // TearDown.
        instancesBefore = se::Object::_instanceCount();
        ASSERT_TRUE(startEngine({registerNothing}));
        // The pool is one shared instance; emptying it gives the bucket counts below a known
        // start.
        pool->clearPool();
    }
    void TearDown() override {
        stopEngine();
        // Nothing the pool or the buffers held outlives the engine.
        EXPECT_EQ(pool->bucketSize(Kind::FLOAT32, 1024), 0u);
        EXPECT_EQ(se::Object::_instanceCount(), instancesBefore);
    }
    // A failed assertion here returns from this helper only, not from the test that called it.
    void restart() {
        stopEngine();
        ASSERT_TRUE(startEngine({registerNothing}));
    }

    TypedArrayPool* pool = TypedArrayPool::getInstance();
    std::size_t instancesBefore = 0;
};

// Sizes are rounded up to the next multiple of 1024 bytes: 1 gives 1024, 1025 gives 2048, and 5000
// gives 5 * 1024 = 5120.
TEST_F(TypedArrayTest, PopRoundsUpToWholeKilobytesAndSharesBuckets) {
    struct Case {
        std::size_t size, bucket;
    };
    for (const Case& c : {Case{1, 1024}, Case{1024, 1024}, Case{1025, 2048}, Case{5000, 5120}}) {
        se::Object* array = pool->pop(Kind::FLOAT32, c.size);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(byteLength(array), c.bucket) << c.size;
        EXPECT_TRUE(array->isRooted());
        // An array is given back under its real byte length, not under the size that was asked
        // for.
        pool->push(Kind::FLOAT32, c.bucket, array);
        // The next pop of any size in the bucket takes the same array back.
        EXPECT_EQ(pool->pop(Kind::FLOAT32, c.size), array) << c.size;
        pool->push(Kind::FLOAT32, c.bucket, array);
    }
    // Sizes 1 and 1024 share this bucket: the second case popped the array the first had pushed,
    // so one array is there and not two.
    EXPECT_EQ(pool->bucketSize(Kind::FLOAT32, 1024), 1u);
    EXPECT_EQ(pool->bucketSize(Kind::FLOAT32, 2048), 1u);
    // Buckets are per kind.
    se::Object* bytes = pool->pop(Kind::UINT8, 1);
    se::Object* floats = pool->pop(Kind::FLOAT32, 1);
    EXPECT_NE(bytes, floats);
    pool->push(Kind::UINT8, 1024, bytes);
    pool->push(Kind::FLOAT32, 1024, floats);
}

// Covers what a push does with a duplicate, with a full bucket and with null.
TEST_F(TypedArrayTest, ABucketKeepsEachArrayOnceAndAtMostFifty) {
    std::vector<se::Object*> arrays;
    // One array more than a bucket holds: fifty fill it and the last one is turned away.
    for (std::size_t i = 0; i < TypedArrayPool::kMaxPerBucket + 1; ++i) {
        arrays.push_back(engine::middleware::newRootedTypedArray(Kind::INT32, 1024));
    }
    pool->push(Kind::INT32, 1024, arrays[0]);
    // If the second push were stored, two later pops would hand the same array to two users.
    pool->push(Kind::INT32, 1024, arrays[0]);
    EXPECT_EQ(pool->bucketSize(Kind::INT32, 1024), 1u);
    // Starts at 1 because arrays[0] is already in the bucket.
    for (std::size_t i = 1; i < TypedArrayPool::kMaxPerBucket; ++i) pool->push(Kind::INT32, 1024, arrays[i]);
    EXPECT_EQ(pool->bucketSize(Kind::INT32, 1024), 50u);

    se::Object* last = arrays.back();
    // The extra reference keeps the array readable after the refused push, which unroots it and
    // drops the pool's claim. The count of 1 checked below is this reference.
    last->incRef();
    pool->push(Kind::INT32, 1024, last);
    EXPECT_EQ(pool->bucketSize(Kind::INT32, 1024), 50u);
    EXPECT_EQ(last->getRootCount(), 0u);
    EXPECT_EQ(last->getRefCount(), 1);
    last->decRef();
    pool->push(Kind::INT32, 1024, nullptr);
    EXPECT_EQ(pool->bucketSize(Kind::INT32, 1024), 50u);
}

// Follows two arrays through a shutdown: one idle in the pool, which is released with it, and one
// lent out, which comes back too late to be stored.
TEST_F(TypedArrayTest, CleanUpEmptiesThePoolAndReleasesWhatComesBackUntilTheNextStart) {
    pool->push(Kind::FLOAT32, 1024, pool->pop(Kind::FLOAT32, 1024));
    se::Object* kept = pool->pop(Kind::FLOAT32, 2048);

    {
        testsupport::OutputCapture quiet;
        engine->cleanup();
    }
    EXPECT_FALSE(pool->isPushAllowed());
    EXPECT_EQ(pool->bucketSize(Kind::FLOAT32, 1024), 0u);
    // The one object left is `kept`, still held by the test.
    EXPECT_EQ(se::Object::_instanceCount(), instancesBefore + 1);
    // Given back while the engine is down: released at once, no script API touched.
    pool->push(Kind::FLOAT32, 2048, kept);
    EXPECT_EQ(pool->bucketSize(Kind::FLOAT32, 2048), 0u);
    EXPECT_EQ(se::Object::_instanceCount(), instancesBefore);
    // Nothing is made while the engine is down.
    EXPECT_EQ(pool->pop(Kind::FLOAT32, 1024), nullptr);

    ASSERT_TRUE(startEngine({registerNothing}));
    EXPECT_TRUE(pool->isPushAllowed());
    // A new start opens the pool again, so an array given back is stored as before.
    pool->push(Kind::FLOAT32, 1024, pool->pop(Kind::FLOAT32, 1024));
    EXPECT_EQ(pool->bucketSize(Kind::FLOAT32, 1024), 1u);
    // And again at the next restart: the hooks register themselves anew.
    restart();
    EXPECT_EQ(pool->bucketSize(Kind::FLOAT32, 1024), 0u);
    pool->push(Kind::FLOAT32, 1024, pool->pop(Kind::FLOAT32, 1024));
    EXPECT_EQ(pool->bucketSize(Kind::FLOAT32, 1024), 1u);
}

TEST_F(TypedArrayTest, ScriptsSeeWhatATypedArrayBufferWrote) {
    // Eight bytes are exactly two floats, so the two writes below fill the buffer.
    IOTypedArray buffer(Kind::FLOAT32, 8);
    EXPECT_EQ(buffer.getCapacity(), 8u);
    buffer.writeFloat32(1.5f);
    buffer.writeFloat32(-2.0f);
    engine->getGlobalObject()->setProperty("shared", se::Value(buffer.getTypedArray()));
    EXPECT_EQ(run("shared instanceof Float32Array ? shared.join() : 'not a Float32Array'"), "1.5,-2");

    // Growth with copy moves the bytes into a new array.
    buffer.checkSpace(4, true);
    // The write position is 8, and 4 more bytes need 12, which exceeds the capacity of 8. The new
    // capacity is 1024 bytes, seen by the script as 1024 / 4 = 256 floats.
    EXPECT_EQ(buffer.getCapacity(), 1024u);
    // The property is set again because growth replaced the array; the script would otherwise
    // still see the old one.
    engine->getGlobalObject()->setProperty("shared", se::Value(buffer.getTypedArray()));
    EXPECT_EQ(run("[shared.length, shared[0], shared[1]].join()"), "256,1.5,-2");
    run("shared = undefined");
}

// Request sizes here are bytes: 100 takes a 1024-byte array, and growing to 1500 swaps it for a
// 2048-byte one and gives the first back at once.
TEST_F(TypedArrayTest, PooledBuffersTakeRoundedArraysAndGiveThemBack) {
    se::Object* first = nullptr;
    {
        IOTypedArray buffer(Kind::UINT16, 100, true);
        EXPECT_EQ(buffer.getCapacity(), 1024u);
        first = buffer.getTypedArray();
        buffer.resize(1500, true);
        EXPECT_EQ(buffer.getCapacity(), 2048u);
        EXPECT_EQ(pool->bucketSize(Kind::UINT16, 1024), 1u);
    }
    // The buffer's destructor returned the array it held last.
    EXPECT_EQ(pool->bucketSize(Kind::UINT16, 2048), 1u);
    IOTypedArray again(Kind::UINT16, 1000, true);
    // A request for 1000 rounds up to 1024 and so finds the array the first buffer gave up when it
    // grew.
    EXPECT_EQ(again.getTypedArray(), first);
}

// The array's bytes die with the engine: a buffer that outlives it keeps no
// pointer into them and takes a new array when it grows in the next run.
TEST_F(TypedArrayTest, ABufferThatOutlivesTheEngineLetsGoOfItsArray) {
    // The same must hold whether the array came from the pool or was made for the buffer alone.
    for (bool usePool : {false, true}) {
        IOTypedArray buffer(Kind::FLOAT32, 1024, usePool);
        buffer.writeFloat32(1);
        stopEngine();
        EXPECT_EQ(buffer.getTypedArray(), nullptr);
        EXPECT_EQ(buffer.getCapacity(), 0u);
        EXPECT_EQ(buffer.getWritePos(), 0u);
        EXPECT_EQ(se::Object::_instanceCount(), instancesBefore);
        // With a capacity of 0 the write stores nothing and only raises the out-of-range flag.
        buffer.writeFloat32(2);
        EXPECT_TRUE(buffer.isOutOfRange());
        // Growth is refused while the engine is down.
        buffer.checkSpace(4);
        EXPECT_EQ(buffer.getCapacity(), 0u);

        ASSERT_TRUE(startEngine({registerNothing}));
        buffer.checkSpace(8);
        ASSERT_NE(buffer.getTypedArray(), nullptr);
        // Eight bytes were asked for; growth rounds up to 1024 with or without the pool, and it
        // also clears the out-of-range flag.
        EXPECT_EQ(buffer.getCapacity(), 1024u);
        EXPECT_FALSE(buffer.isOutOfRange());
        buffer.writeFloat32(3);
        engine->getGlobalObject()->setProperty("shared", se::Value(buffer.getTypedArray()));
        // Writing began again at position 0, so the 3 is the first element; the earlier 1 and 2
        // are not carried over.
        EXPECT_EQ(run("shared[0]"), "3");
        run("shared = undefined");
    }
}

// Construction with a refused kind leaves an empty buffer, not a failure the caller could catch.
// Growth does not change that, so writes go nowhere and the position stays at 0.
TEST_F(TypedArrayTest, RefusedKindsGiveNoBytesAndEveryWriteIsOutOfRange) {
    for (Kind kind : {Kind::NONE, Kind::UINT8_CLAMPED}) {
        for (bool usePool : {false, true}) {
            testsupport::OutputCapture quiet;
            IOTypedArray buffer(kind, 64, usePool);
            EXPECT_EQ(buffer.getCapacity(), 0u);
            EXPECT_EQ(buffer.getTypedArray(), nullptr);
            buffer.checkSpace(4);
            buffer.writeUint32(1);
            EXPECT_TRUE(buffer.isOutOfRange());
            EXPECT_EQ(buffer.getWritePos(), 0u);
        }
    }
}

} // namespace
