/*
 * Writes the world's geometry as one Cluster node per map cluster, followed by a script that
 * switches clusters on and off by visibility. Face sets must come sorted by cluster number, with
 * those outside any cluster first. A node's place in the id list is its cluster number, which the
 * visibility lists and the script rely on, and the optional background switch takes the place
 * after the last cluster.
 */
#include "vrml/ClusterWriter.h"

#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "vrml/EmbeddedProtos.h"
#include "vrml/GeometryWriter.h"
#include "vrml/ProtoText.h"
#include "vrml/VrmlWriter.h"

namespace brushlight {

// A face set's cluster is read from the lightofs field of its first face alone; negative means
// outside all clusters.
std::int32_t faceCluster(const ModelFaces& faces, const Faceset& set) { return faces.pairs[set.first].face->lightofs; }

std::size_t facesetsOutsideClusters(const ModelFaces& faces)
{
    std::size_t outside = 0;
    while (outside < faces.facesets.size() && faceCluster(faces, faces.facesets[outside]) < 0)
        ++outside;
    return outside;
}

void writeClusterProto(VrmlWriter& writer)
{
    writeProtoText(writer, kClusterProto);
}

// Writes the bounds and visibility of cluster j. A root of 0 or more is a node index; a negative
// one stands for leaf -(root + 1), so -1 is leaf 0 and -5 is leaf 4.
void writeClusterFields(VrmlWriter& writer, const MapModel& map, std::int32_t j, bool withSky)
{
    const std::int32_t root = map.clusterRoots[j];
    const std::int16_t* mins = root >= 0 ? map.nodes[root].mins : map.leafs[-(root + 1)].mins;
    const std::int16_t* maxs = root >= 0 ? map.nodes[root].maxs : map.leafs[-(root + 1)].maxs;
    Vec3 centre, size;
    for (int a = 0; a < 3; ++a) {
        // Bounds of -64 and 192 give a centre of 64 and a size of 256.
        centre[a] = (float(mins[a]) + float(maxs[a])) * 0.5f;
        size[a] = float(maxs[a]) - float(mins[a]);
    }
    writer.putText("center ").putPosition(centre).putText("\nsize ").putSize(size).putText("\nvisibility [");
    bool first = true;
    for (std::int32_t k = 0; k < map.clusterCount; ++k)
        if (map.clusterVisible(j, k)) {
            if (!first)
                writer.putText(", ");
            writer.putInt(k);
            first = false;
        }
    // One bit per cluster, lowest first: cluster 10 is bit 2 of byte 1. The count check keeps j
    // inside a short or empty table. The number written is one past the last cluster, the place of
    // the background switch.
    if (withSky && j < map.skyClusters.count() * 8 && ((map.skyClusters[j >> 3] >> (j & 7)) & 1)) {
        if (!first)
            writer.putText(", ");
        writer.putInt(map.clusterCount);
    }
    writer.putText("]\n");
}

// Has the same doChoice and onTouch events as the clusters script uses on its other nodes, so it
// can stand in that list. A choice of 0 binds the background, any other unbinds it.
void writeBackgroundSwitch(VrmlWriter& writer)
{
    // One node in an SFNode field: an MFNode field has no set_bind to send.
    writer.putText("Script {\ndirectOutput TRUE\nfield SFNode backgr ")
        .useName(writer.backgroundId)
        .putText("eventIn SFInt32 doChoice\n"
                 "eventOut MFInt32 onTouch\n"
                 "url \"javascript:\n"
                 "function doChoice (val) {\n"
                 "backgr.set_bind = val == 0;\n"
                 "}\"\n"
                 "}\n");
}

// The script's doVis walks the clusters and val together, so val must be ascending: [1, 3] with
// five clusters gives -1, 0, -1, 0, -1. Only changes are sent, and the starting -2 matches neither
// choice, so the first call reaches every node.
void writeClustersScript(VrmlWriter& writer, const std::vector<std::int32_t>& ids)
{
    const std::int32_t self = writer.newNodeId();
    writer.defName(self).putText("Script {\ndirectOutput TRUE\nfield MFNode clusters [\n");
    for (std::int32_t id : ids)
        writer.useName(id);
    writer.putText("]\nfield SFNode self ")
        .useName(self)
        .putText("field MFInt32 old []\n"
                 "eventIn MFInt32 doVis\n"
                 "eventOut SFInt32 choice\n"
                 "url \"javascript:\n"
                 "function initialize () {\n"
                 "for (i = 0; i < clusters.length; i++) {\n"
                 "Browser.addRoute(clusters[i], 'onTouch', self, 'doVis');\n"
                 "old[i] = -2;\n"
                 "}\n"
                 "}\n"
                 "function doVis (val) {\n"
                 "for (i = 0, j = 0; i < clusters.length; i++) {\n"
                 "vis = -1;\n"
                 "if (i == val[j])\n"
                 "\t++vis, ++j;\n"
                 "if (vis != old[i])\n"
                 "\tclusters[i].doChoice = old[i] = vis;\n"
                 "}\n"
                 "}\"\n"
                 "}\n");
}

// Returns how many leading face sets lie outside the clusters; those are not written here.
std::size_t writeClusterNodes(VrmlWriter& writer, ConversionJob& job, ModelFaces& faces)
{
    const MapModel& map = *job.map;
    const std::size_t outside = facesetsOutsideClusters(faces);

    writer.requireProto(writeClusterProto);
    std::vector<std::int32_t> ids;
    std::size_t next = outside; // facesets are in cluster order
    for (std::int32_t j = 0; j < map.clusterCount && !job.cancelled(); ++j) {
        const std::int32_t id = writer.newNodeId();
        ids.push_back(id);
        writer.defName(id).putText("Cluster {\n");
        writeClusterFields(writer, map, j, job.doBackground != 0);
        writer.putText("children [\n");
        while (next < faces.facesets.size() && faceCluster(faces, faces.facesets[next]) < j)
            ++next;
        // next carries on from cluster to cluster, so the sets are passed over once. A cluster
        // without any still gets its node, which keeps ids in step with the numbers.
        for (; next < faces.facesets.size() && faceCluster(faces, faces.facesets[next]) == j && !job.cancelled(); ++next)
            writeFaceset(writer, faces.facesets[next], faces, job);
        writer.putText("]\n}\n");
    }
    // After a cancel the id list may be incomplete, so no script is written over it.
    if (!job.cancelled()) {
        if (job.doBackground) {
            const std::int32_t id = writer.newNodeId();
            ids.push_back(id);
            writer.defName(id);
            writeBackgroundSwitch(writer);
        }
        writeClustersScript(writer, ids);
    }
    return outside;
}

} // namespace brushlight
