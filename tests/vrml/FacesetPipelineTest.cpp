#include "base/Processors.h"
#include "vrml/FacesetPipeline.h"

#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "support/BspBuilder.h"
#include "support/LoadedMap.h"
#include "support/TempFiles.h"
#include "support/WorldText.h"
#include "vrml/VrmlWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

namespace brushlight {
namespace {

using test::BspBuilder;

// A world of many small polygons (3 to 7 corners, some sharing edges, with
// textures of several sizes), more corners than the pipeline keeps on one
// thread.
class FacesetPipelineTest : public ::testing::Test {
protected:
    static constexpr int kTextures = 7;
    static constexpr int kPolygons = 1400;

    void SetUp() override
    {
        BspBuilder b;
        for (int i = 0; i < kPolygons; ++i) {
            const int corners = 3 + i % 5;
            const float x = static_cast<float>((i % 40) * 40), y = static_cast<float>((i / 40) * 40);
            std::vector<Vec3> polygon;
            for (int c = 0; c < corners; ++c) {
                const double a = -2 * 3.14159265358979 * c / corners;
                polygon.push_back({x + static_cast<float>(17.5 * std::cos(a)), y + static_cast<float>(17.5 * std::sin(a)),
                                   static_cast<float>(i % 3)});
            }
            b.polygon(polygon, "e1u1/wall" + std::to_string(i % kTextures));
        }
        job.map = test::loadMap(b.build(), kBspMaskGeometry);
        job.textures.reset(job.map->textureNames);
        job.doTextures = 1;
        job.doOptfaces = 0;
        for (int t = 0; t < kTextures; ++t)
            job.textures.setSlot(job.map->findTexture(("e1u1/wall" + std::to_string(t)).c_str()),
                                 (32u << (t % 3)) | (64u << (t % 2)) << 16);
    }

    std::string write(const std::function<void(VrmlWriter&)>& body, bool compress)
    {
        const std::string path = dir.file(compress ? "out.wrl.gz" : "out.wrl");
        {
            VrmlWriter writer(path, compress);
            body(writer);
            writer.finish();
        }
        return test::worldText(path, compress);
    }

    ConversionJob job;
    test::TempDir dir;
};

TEST_F(FacesetPipelineTest, PreparedOnThreadsTheWorldIsWrittenAsOnOne)
{
    // Plain and compact layout, VRML and X3D text, at the top and nested two
    // deep (the lists laid out on the threads are appended at other depths
    // than the shallowest), and written at a depth the records were not laid
    // out for (the writer then writes the lists itself).
    struct Case {
        bool compress;
        bool x3d;
        int nesting;
        bool moved; // one more level opened after the pipeline was made
    };
    const Case cases[] = {{false, false, 0, false}, {true, false, 0, false}, {false, true, 2, false},
                          {true, true, 2, false},   {false, false, 1, true}, {true, false, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.compress << c.x3d << c.nesting << c.moved);
        auto open = [&](VrmlWriter& w) {
            if (c.x3d)
                w.useX3dKeywords();
            w.putText("PROTO P [ field SFInt32 n 0 ] { Group {} }\n");
            for (int d = 0; d < c.nesting; ++d)
                w.putText("Transform { # nested\nchildren [\n");
        };
        auto close = [&](VrmlWriter& w) {
            for (int d = 0; d < c.nesting; ++d)
                w.putText("]\n}\n");
        };
        // The world's writer with its pipeline, and each faceset prepared and
        // written on this thread alone, in the same order.
        job.setStage("test", 1 << 30);
        const std::string threaded = write(
            [&](VrmlWriter& w) {
                open(w);
                if (!c.moved) {
                    writeModelGeometry(w, job, 0);
                } else {
                    ModelFaces faces = collectModelFaces(job, 0, nullptr);
                    PrepareSettings settings = prepareSettings(w);
                    settings.formatLists = true;
                    FacesetPipeline pipeline(job, faces, writtenFacesets(job, 0, faces), settings);
                    faces.pipeline = &pipeline;
                    w.putText("Group {\nchildren [\n");
                    for (const std::int32_t i : writtenFacesets(job, 0, faces))
                        writeFaceset(w, faces.facesets[i], faces, job);
                    w.putText("]\n}\n");
                }
                close(w);
            },
            c.compress);
        const std::int32_t threadedSteps = job.progress().stepsDone;
        job.setStage("test", 1 << 30);
        const std::string alone = write(
            [&](VrmlWriter& w) {
                open(w);
                ModelFaces faces = collectModelFaces(job, 0, nullptr);
                if (c.moved)
                    w.putText("Group {\nchildren [\n");
                for (const std::int32_t i : writtenFacesets(job, 0, faces))
                    writeFaceset(w, faces.facesets[i], faces, job);
                if (c.moved)
                    w.putText("]\n}\n");
                close(w);
            },
            c.compress);
        EXPECT_EQ(threaded, alone);
        EXPECT_NE(alone.find("TextureCoordinate"), std::string::npos);
        EXPECT_NE(alone.find(c.x3d ? "initializeOnly" : "field"), std::string::npos);
        // The same steps counted (the direct writer leaves out the vertex steps
        // of the world's writer: every vertex here is used).
        EXPECT_EQ(threadedSteps, job.progress().stepsDone);
    }
}

TEST_F(FacesetPipelineTest, HandsOutRecordsInOrderAsPreparedAlone)
{
    const ModelFaces faces = collectModelFaces(job, 0, nullptr);
    ASSERT_EQ(faces.facesets.size(), std::size_t{kTextures});
    const PrepareSettings settings{0.0001, false};
    // Written order backwards, so places and faceset indexes differ.
    std::vector<std::int32_t> order;
    for (std::int32_t i = kTextures; i-- > 0;)
        order.push_back(i);
    FacesetPipeline pipeline(job, faces, order, settings);
    if (usableProcessors() > 1)
        EXPECT_GT(pipeline.helpers(), 0u);
    else
        EXPECT_EQ(pipeline.helpers(), 0u);
    EXPECT_LT(pipeline.helpers(), std::size_t{kTextures});
    PreparedFaceset record;
    EXPECT_FALSE(pipeline.take(0, record)) << "faceset 0 is written last";
    for (const std::int32_t i : order) {
        const Faceset& set = faces.facesets[i];
        PreparedFaceset alone;
        prepareFaceset(job, faces, set, facesetTextureSize(job, faces, set), settings, alone);
        ASSERT_TRUE(pipeline.take(i, record)) << i;
        EXPECT_TRUE(record.complete);
        EXPECT_EQ(record.outlines.size(), static_cast<std::size_t>(set.count));
        EXPECT_EQ(record.coordIndexes, alone.coordIndexes) << i;
        EXPECT_EQ(record.texCoords.indexes, alone.texCoords.indexes) << i;
        EXPECT_EQ(record.texCoords.order, alone.texCoords.order) << i;
        EXPECT_EQ(record.texCoords.coords.size(), alone.texCoords.coords.size()) << i;
        EXPECT_FALSE(record.texCoords.indexes.empty());
    }
    EXPECT_FALSE(pipeline.take(0, record)) << "every record was handed out";
}

TEST_F(FacesetPipelineTest, RecordsHoldTheirListsLaidOutAsTheWriterWritesThem)
{
    if (usableProcessors() <= 1)
        GTEST_SKIP() << "one processor: the lists are written on the writer's thread";
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        const ModelFaces faces = collectModelFaces(job, 0, nullptr);
        PrepareSettings settings{0.0001, compress};
        settings.formatLists = true;
        settings.shapeDepth = 5;
        FacesetPipeline pipeline(job, faces, writtenFacesets(job, 0, faces), settings);
        ASSERT_GT(pipeline.helpers(), 0u);
        for (std::int32_t i = 0; i < kTextures; ++i) {
            PreparedFaceset record;
            ASSERT_TRUE(pipeline.take(i, record));
            // The model's points with the first record only; every list at
            // its depth below the Shape, counting its faces.
            EXPECT_EQ(record.coordinatePoints.size(), i == 0 ? coordinatePieces(faces) : 0u) << i;
            std::int32_t points = 0;
            for (const PreparedFaceset::List& piece : record.coordinatePoints) {
                EXPECT_EQ(piece.text.depth, 9);
                EXPECT_EQ(piece.text.last, '\n') << "the next piece starts a line";
                points += piece.count;
            }
            EXPECT_EQ(record.coordIndex.text.depth, 8);
            EXPECT_EQ(record.texCoordIndex.text.depth, 8);
            EXPECT_EQ(record.texCoordPoints.text.depth, 9);
            EXPECT_EQ(record.coordIndex.count, faces.facesets[i].count);
            EXPECT_EQ(record.texCoordIndex.count, faces.facesets[i].count);
            if (i == 0) {
                EXPECT_GT(coordinatePieces(faces), 1u) << "the points in pieces";
                EXPECT_EQ(points, static_cast<std::int32_t>(faces.vertexList.size()));
            }
            // A plain line starts with its depth's tabs; a compact one with none.
            const std::string& text = record.coordIndex.text.text;
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(text.starts_with("\t\t\t\t\t\t\t\t"), !compress) << text.substr(0, 20);
            EXPECT_EQ(text.find("\r\n") != std::string::npos, !compress);
            EXPECT_EQ(text.back(), '\n');
        }
    }
}

TEST_F(FacesetPipelineTest, ThreadsWokenBeforeTheFacesHandOutTheSameRecords)
{
    const ModelFaces faces = collectModelFaces(job, 0, nullptr);
    const std::vector<std::int32_t> order = writtenFacesets(job, 0, faces);
    const PrepareSettings settings{0.0001, false};
    std::size_t corners = 0;
    for (const FacePair& pair : faces.pairs)
        corners += static_cast<std::size_t>(pair.face->numedges);
    // Woken for the whole model, then started after a while (as a writer
    // that collects the faces meanwhile), once with the tasks shared and
    // once with a one-faceset order whose record the writer's thread
    // prepares alone: every record as prepared alone.
    struct Case {
        std::vector<std::int32_t> order;
        bool shared;
    };
    for (const Case& c : {Case{order, true}, Case{{order[2]}, false}}) {
        FacesetPipeline pipeline(corners);
        if (usableProcessors() > 1) {
            EXPECT_GT(pipeline.helpers(), 0u);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // past kSpinTime: the threads sleep
        pipeline.start(job, faces, c.order, settings);
        EXPECT_EQ(pipeline.helpers() > 0, c.shared && usableProcessors() > 1);
        for (const std::int32_t i : c.order) {
            const Faceset& set = faces.facesets[i];
            PreparedFaceset alone, record;
            prepareFaceset(job, faces, set, facesetTextureSize(job, faces, set), settings, alone);
            ASSERT_TRUE(pipeline.take(i, record)) << i;
            EXPECT_TRUE(record.complete);
            EXPECT_EQ(record.textureSize, alone.textureSize) << i;
            EXPECT_EQ(record.textureUrl, alone.textureUrl) << i;
            EXPECT_EQ(record.coordIndexes, alone.coordIndexes) << i;
            EXPECT_EQ(record.texCoords.indexes, alone.texCoords.indexes) << i;
        }
    }
    // Woken and never started (a model found empty or a cancel meanwhile):
    // the threads find no task and the pipeline ends.
    {
        FacesetPipeline unused(corners);
    }
}

TEST_F(FacesetPipelineTest, SmallModelsAndCancelledJobsStartNoThreads)
{
    const ModelFaces faces = collectModelFaces(job, 0, nullptr);
    const PrepareSettings settings{0.0001, false};
    // One faceset: nothing to share.
    FacesetPipeline one(job, faces, {3}, settings);
    EXPECT_EQ(one.helpers(), 0u);
    PreparedFaceset record;
    ASSERT_TRUE(one.take(3, record));
    EXPECT_EQ(record.outlines.size(), static_cast<std::size_t>(faces.facesets[3].count));
    // A cancelled job's records stay empty (its file is discarded).
    job.cancelCount = 1;
    FacesetPipeline cancelled(job, faces, {0, 1, 2}, settings);
    for (std::int32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(cancelled.take(i, record));
        EXPECT_TRUE(record.outlines.empty());
        EXPECT_FALSE(record.complete) << "the writer prepares it again when the job goes on";
    }
}

} // namespace
} // namespace brushlight
