/*
 * Checks how tensors and models are stored as BSON and read back, and how a stored model is
 * refused. Small helpers write a tensor or a document, turn it into text or bytes and compare
 * models list by list. The tests go from single tensors, through the direct fromModel and toModel
 * pair, to encodeModel and decodeModel, which also hold the result against a network's shape. The
 * refusal test starts from one good document and swaps a single list at a time, so that each such
 * case differs from a readable model in one place.
 */
#include "model/BSON.h"
#include "songmaker/Datasets.h"
#include "songmaker/ModelDocument.h"
#include "songmaker/TrainingWorker.h"

#include "model/support/NestedDocument.h"
#include "songmaker/support/SongmakerTestSupport.h"

#include <ATen/ATen.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace DidadUdude;
using namespace SongmakerTest;

namespace {

// The document's canonical extended JSON, which shows arrays as lists.
std::string json(const bson_t* document)
{
    // The text is allocated by libbson and has to go back through bson_free, so it is copied into
    // the string first.
    char* text = bson_as_canonical_extended_json(document, nullptr);
    std::string result = text;
    bson_free(text);
    return result;
}

// Writes the tensor as an array under the key "t" and returns the document's text.
// bson_append_array copies the array into the document, so the array is destroyed straight after
// it is appended.
std::string tensorJson(const at::Tensor& tensor)
{
    bson_t document;
    bson_init(&document);
    bson_t array;
    bson_init(&array);
    BSON::fromTensor(&array, tensor);
    bson_append_array(&document, "t", -1, &array);
    bson_destroy(&array);
    const std::string text = json(&document);
    bson_destroy(&document);
    return text;
}

// Sends a tensor through a document and back. The iterator points into the document's own memory,
// so toTensor has to run before bson_destroy, and its result has to own its numbers because the
// callers use it afterwards.
at::Tensor readBack(const at::Tensor& tensor)
{
    bson_t document;
    bson_init(&document);
    bson_t array;
    bson_init(&array);
    BSON::fromTensor(&array, tensor);
    bson_append_array(&document, "t", -1, &array);
    bson_destroy(&array);
    bson_iter_t iter;
    bson_iter_init_find(&iter, &document, "t");
    at::Tensor result = BSON::toTensor(iter);
    bson_destroy(&document);
    return result;
}

// The text of one number as canonical extended JSON shows a double: d(3) gives { "$numberDouble" :
// "3.0" }. The value is cut to an int first, so this fits whole numbers only; 2.5 would come out
// as "2.0".
std::string d(double value)
{
    return "{ \"$numberDouble\" : \"" + std::to_string(int(value)) + ".0\" }";
}

// Compares the eight lists tensor by tensor and exactly. The ASSERT inside the lambda leaves only
// the lambda, so a list of the wrong length ends its own comparison, which keeps the index in
// range, while the remaining lists are still compared.
void expectSameModel(const Model& a, const Model& b)
{
    auto same = [](const std::vector<at::Tensor>& x, const std::vector<at::Tensor>& y) {
        ASSERT_EQ(x.size(), y.size());
        for (size_t i = 0; i < x.size(); ++i) {
            EXPECT_EQ(x[i].sizes().vec(), y[i].sizes().vec());
            // Class counts and layer sizes start as int tensors but are read back as floats, so
            // both sides are brought to float before their values are compared.
            EXPECT_TRUE(at::equal(x[i].to(at::kFloat), y[i].to(at::kFloat)));
        }
    };
    same(a.W1, b.W1);
    same(a.b1, b.b1);
    same(a.W, b.W);
    same(a.b, b.b);
    same(a.W2, b.W2);
    same(a.b2, b.b2);
    same(a.classes, b.classes);
    same(a.layerSizes, b.layerSizes);
}

// Trains a small chords model with layer sizes 8 and 16. The seed is set before training so that
// ATen's random draws start from the same state on each call. The data comes from a Qt resource
// path, so the resources have to be built into the test program.
Model trainedChords()
{
    at::manual_seed(21);
    const Dataset set = build_chords_dataset(":/rozevu/progressions/03 - D Major - B Minor/advanced/minor");
    TrainingWorker worker(Worker::CPU, nullptr);
    return worker.train(at::tensor(chordClasses(), at::kInt), at::tensor({8, 16}, at::kInt), 3, set.first, set.second);
}

// Builds a document with fill and returns its bytes.
template <typename Fill>
QByteArray documentBytes(const Fill& fill)
{
    bson_t document;
    bson_init(&document);
    fill(&document);
    // This QByteArray constructor copies, so the bytes outlive the document destroyed on the next
    // line. fill must have closed each child it began, or the length read here would not cover a
    // finished document.
    const QByteArray bytes(reinterpret_cast<const char*>(bson_get_data(&document)), int(document.len));
    bson_destroy(&document);
    return bytes;
}

} // namespace

// Compares the exact text of a stored tensor and then its way back. The numbers 1 to 6 viewed as
// 2×3 become two inner arrays, [1, 2, 3] and [4, 5, 6], and a 1×1 tensor keeps both its levels
// instead of shrinking to a bare number.
TEST(TensorDocument, NestedArraysFollowTheDimensions)
{
    struct Case {
        at::Tensor tensor;
        std::string json;
    };
    const Case cases[] = {
        {at::arange(1, 7, at::kFloat).view({2, 3}),
         "{ \"t\" : [ [ " + d(1) + ", " + d(2) + ", " + d(3) + " ], [ " + d(4) + ", " + d(5) + ", " + d(6) + " ] ] }"},
        {at::tensor({1.f, 2.f, 3.f}), "{ \"t\" : [ " + d(1) + ", " + d(2) + ", " + d(3) + " ] }"},
        {at::full({1, 1}, 7.f), "{ \"t\" : [ [ " + d(7) + " ] ] }"},
        {at::tensor({16, 8}, at::kInt), "{ \"t\" : [ " + d(16) + ", " + d(8) + " ] }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(tensorJson(c.tensor), c.json);
        const at::Tensor back = readBack(c.tensor);
        // The element type is not stored: the int tensor {16, 8} is written as doubles and comes
        // back as float, like the others.
        EXPECT_EQ(back.scalar_type(), at::kFloat);
        EXPECT_EQ(back.sizes().vec(), c.tensor.sizes().vec());
        EXPECT_TRUE(at::equal(back, c.tensor.to(at::kFloat)));
    }
    // A tensor of three dimensions and fractional values comes back exactly.
    const at::Tensor cube = at::randn({2, 3, 4});
    // A float widened to a double and narrowed again loses nothing, so exact equality holds for
    // whatever values randn draws, and no seed is needed.
    EXPECT_TRUE(at::equal(readBack(cube), cube));
}

// Pins the key names and their order in the stored model. fromModel and toModel are called
// directly and are given no network, so the small shapes here need not belong to one.
TEST(ModelDocument, EightArraysInOrder)
{
    const Model model{{at::ones({1, 2, 3})}, {at::ones({1, 3})},        {at::ones({1, 3, 2})},
                      {at::ones({1, 2})},    {at::ones({2, 4})},        {at::ones({4})},
                      {at::tensor({4}, at::kInt)}, {at::tensor({3, 2}, at::kInt)}};
    const QByteArray bytes = documentBytes([&](bson_t* document) { BSON::fromModel(document, model); });
    bson_t stored;
    // bson_init_static only borrows the memory: bytes has to live as long as stored is read, and
    // stored needs no bson_destroy.
    ASSERT_TRUE(bson_init_static(&stored, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
    bson_iter_t iter;
    ASSERT_TRUE(bson_iter_init(&iter, &stored));
    std::vector<std::string> keys;
    while (bson_iter_next(&iter)) {
        keys.push_back(bson_iter_key(&iter));
        EXPECT_TRUE(BSON_ITER_HOLDS_ARRAY(&iter));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"W1", "b1", "W", "b", "W2", "b2", "classes", "layerSizes"}));
    // The loop above has run the iterator to the end, so it is set back to the start before
    // toModel reads from it.
    ASSERT_TRUE(bson_iter_init(&iter, &stored));
    expectSameModel(BSON::toModel(iter), model);
}

// Writes four of the eight lists. W is left out between b1 and b, so the search for it must not
// use up b and W2, which come later in the document.
TEST(ModelDocument, MissingKeyLeavesItsListEmptyAndReadsTheRest)
{
    const QByteArray bytes = documentBytes([](bson_t* document) {
        for (const char* key : {"W1", "b1", "b", "W2"}) {
            bson_t array;
            // Until bson_append_array_end the array writes into the document's own buffer, so
            // nothing else may be appended to the document in between.
            bson_append_array_begin(document, key, -1, &array);
            bson_t tensor;
            bson_init(&tensor);
            BSON::fromTensor(&tensor, at::ones({2}));
            bson_append_array(&array, "0", -1, &tensor);
            bson_destroy(&tensor);
            bson_append_array_end(document, &array);
        }
    });
    bson_t stored;
    ASSERT_TRUE(bson_init_static(&stored, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
    bson_iter_t iter;
    ASSERT_TRUE(bson_iter_init(&iter, &stored));
    const Model model = BSON::toModel(iter);
    EXPECT_EQ(model.W1.size(), 1u);
    EXPECT_EQ(model.b1.size(), 1u);
    EXPECT_TRUE(model.W.empty());
    EXPECT_EQ(model.b.size(), 1u);
    EXPECT_EQ(model.W2.size(), 1u);
    EXPECT_TRUE(model.layerSizes.empty());
}

TEST(ModelDocument, TrainedModelRoundTrips)
{
    const Model trained = trainedChords();
    const Model back = decodeModel(encodeModel(trained), chordsNetwork());
    expectSameModel(back, trained);
    // An untrained model is eight empty arrays and reads back empty.
    const Model empty = decodeModel(encodeModel(Model()), chordsNetwork());
    // A model without any tensors is accepted although it has none of the network's layers, so an
    // untrained model is not a reason for refusal.
    EXPECT_TRUE(isEmpty(empty));
}

TEST(ModelDocument, HostileDocumentsAreRefusedAndChangeNothing)
{
    const Model trained = trainedChords();
    const QByteArray good = encodeModel(trained);

    // The good document with one list replaced by what fill writes.
    auto withList = [&](const char* replaced, const auto& fill) {
        return documentBytes([&](bson_t* document) {
            bson_t stored;
            bson_init_static(&stored, reinterpret_cast<const uint8_t*>(good.constData()), size_t(good.size()));
            bson_iter_t iter;
            bson_iter_init(&iter, &stored);
            while (bson_iter_next(&iter)) {
                if (std::string(bson_iter_key(&iter)) != replaced) {
                    // With a null key the element is copied under the key it already has. Copying
                    // in reading order, with the replacement written in the same place, keeps the
                    // order of the keys.
                    bson_append_iter(document, nullptr, 0, &iter);
                    continue;
                }
                bson_t array;
                bson_append_array_begin(document, replaced, -1, &array);
                fill(&array);
                bson_append_array_end(document, &array);
            }
        });
    };
    auto tensorArray = [](const at::Tensor& tensor) {
        // The tensor is captured by value because the returned function runs after the temporary
        // passed to tensorArray may be gone.
        return [tensor](bson_t* array) {
            bson_t child;
            bson_init(&child);
            BSON::fromTensor(&child, tensor);
            bson_append_array(array, "0", -1, &child);
            bson_destroy(&child);
        };
    };
    // Copying a tensor shares its storage, so without clone the NaN would also land in trained,
    // which each case is compared with below.
    at::Tensor withNaN = trained.W1[0].clone();
    withNaN[0][0][0] = NAN;
    QByteArray deep = documentBytes([](bson_t* document) {
        constexpr size_t kLevels = 64;
        bson_t levels[kLevels];
        bson_append_array_begin(document, "W1", -1, &levels[0]);
        for (size_t i = 1; i < kLevels; ++i) {
            bson_append_array_begin(&levels[i - 1], "0", -1, &levels[i]);
        }
        // Each level writes into the buffer of the one above it, so the arrays are closed in
        // reverse order, from level 63 down to 1, and the outermost one last.
        for (size_t i = kLevels - 1; i > 0; --i) {
            bson_append_array_end(&levels[i - 1], &levels[i]);
        }
        bson_append_array_end(document, &levels[0]);
    });
    // Writes the tensor [[1, 2], [3]]. Judged by its first row it is 2×2, which is what the
    // refusal for W1 names; for b1 the missing fourth number is what gets reported.
    auto raggedRows = [](bson_t* array) {
        bson_t tensor, row0, row1;
        bson_append_array_begin(array, "0", -1, &tensor);
        bson_append_array_begin(&tensor, "0", -1, &row0);
        bson_append_double(&row0, "0", -1, 1.0);
        bson_append_double(&row0, "1", -1, 2.0);
        bson_append_array_end(&tensor, &row0);
        bson_append_array_begin(&tensor, "1", -1, &row1);
        bson_append_double(&row1, "0", -1, 3.0);
        bson_append_array_end(&tensor, &row1);
        bson_append_array_end(array, &tensor);
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"empty", QByteArray(), "not a document"},
        {"not BSON", QByteArray("this is not a model file at all"), "not a document"},
        {"a cut document", good.left(good.size() / 2), "not a document"},
        // The first layer's width is checked before its rows are.
        {"ragged first-layer weights", withList("W1", raggedRows), "a tensor of 2\u00d72 does not fit this network"},
        {"a ragged array", withList("b1", raggedRows), "a tensor's arrays are of unequal sizes"},
        {"a text among the numbers", withList("b2", [](bson_t* array) {
             // The array begins with a proper number, so a look at its first element does not
             // reveal the text.
             bson_t tensor;
             bson_append_array_begin(array, "0", -1, &tensor);
             bson_append_double(&tensor, "0", -1, 1.0);
             bson_append_utf8(&tensor, "1", -1, "two", -1);
             bson_append_array_end(array, &tensor);
         }),
         "a tensor holds something other than numbers"},
        {"first-layer weights of the wrong shape", withList("W1", tensorArray(at::ones({4, 15, 8}))),
         "a tensor of 4\u00d715\u00d78 does not fit this network"},
        {"first-layer weights wider than the network's input", withList("W1", tensorArray(at::ones({1, 64, 2}))),
         "a tensor of 1\u00d764\u00d72 is too large for this network"},
        // One output tensor where the network has four heads.
        {"output weights of the wrong shape", withList("W2", tensorArray(at::ones({16, 12}))),
         "the number of layers or heads does not match the sizes"},
        {"a NaN weight", withList("W1", tensorArray(withNaN)), "the model holds a value that is not finite"},
        {"a bias beyond a float's range, alone", withList("b2", [](bson_t* array) {
             // The number stands directly in the list, with no array around it, and is far above
             // the largest float of about 3.4e38. The expected reason is nevertheless the count:
             // one entry in b2 where the network has four heads.
             bson_append_double(array, "0", -1, 1e300);
         }),
         "the number of layers or heads does not match the sizes"},
        {"a layer size above 4096", withList("layerSizes", tensorArray(at::tensor({5000.f, 16.f}))),
         "a layer size is not a whole number from 1 to 4096"},
        {"an array longer than 4096", withList("b2", tensorArray(at::ones({5000}))),
         "a tensor has more than 4,096 elements in one dimension"},
        {"a tensor of five dimensions", withList("b", tensorArray(at::ones({1, 1, 1, 1, 1}))),
         "a tensor has more than four dimensions"},
        {"more than 4096 tensors in a list", withList("b", [](bson_t* array) {
             // The loop includes 4096 itself and so writes 4097 entries, one more than the limit.
             for (uint32_t i = 0; i <= 4096; ++i) {
                 bson_append_double(array, std::to_string(i).c_str(), -1, 1.0);
             }
         }),
         "a list holds more than 4,096 tensors"},
        {"a fractional class count", withList("classes", tensorArray(at::tensor({12.5f, 2.f, 4.f, 1921.f}))),
         "a class count is not a whole number from 1 to 4096"},
        {"the phrase network's classes", withList("classes", tensorArray(at::tensor({3.f, 8.f, 961.f, 88.f}))),
         "the class counts are not those of this network"},
        {"a partial model", withList("W2", [](bson_t*) {}), "the number of layers or heads does not match the sizes"},
        {"nesting deeper than any tensor", deep, "nested too deeply"},
        // Deep enough to exhaust the stack of a recursive validation.
        {"10,000 nested arrays", nestedArrays("W1", 10000), "nested too deeply"},
        {"1,000,000 nested arrays", nestedArrays("W1", 1000000), "nested too deeply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model kept = trained;
        try {
            // When decodeModel throws, the assignment never takes place and kept still holds the
            // trained model, which the comparison after the catch confirms.
            kept = decodeModel(c.bytes, chordsNetwork());
            ADD_FAILURE() << "read without an error";
        } catch (const ModelRefused& refused) {
            // Only ModelRefused is caught. An exception of another type would leave the loop and
            // fail the test, so each refusal has to arrive as this type.
            EXPECT_EQ(refused.reason, c.reason);
        }
        expectSameModel(kept, trained);
    }
    // The right model read as another network is refused too.
    EXPECT_THROW(decodeModel(good, phrasesNetwork()), ModelRefused);
    EXPECT_THROW(decodeModel(good, durationsNetwork()), ModelRefused);
}
