#pragma once
// Cluster writer: the world's geometry split into visibility clusters. Each
// output cluster becomes a Cluster instance whose faces sit in a Switch that
// starts shown, with a ProximitySensor over the cluster's box; entering the
// box reports the cluster's visibility list, and one controlling Script shows
// exactly the listed clusters and hides the others. A background switch,
// listed after the clusters, binds the sky while a cluster that sees it shows.
//
// The controlling Script starts every entry at -2, a value no choice has, so
// the first list it gets sets every cluster and the background switch: the
// browser binds the Background at load and every cluster shows until then, so
// a viewer that runs no scripts shows the whole world with its sky.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brushlight {

class ConversionJob;
class MapModel;
class VrmlWriter;
struct Faceset;
struct ModelFaces;

// The Cluster PROTO declaration (through requireProto).
void writeClusterProto(VrmlWriter& writer);

// The center, size and visibility fields of output cluster j; with withSky a
// cluster that sees the sky also lists the background switch (number clusterCount).
void writeClusterFields(VrmlWriter& writer, const MapModel& map, std::int32_t j, bool withSky);

// The Script that binds the Background (writer.backgroundId) on choice 0;
// the caller has written its DEF.
void writeBackgroundSwitch(VrmlWriter& writer);

// The controlling Script over the nodes ids (the clusters in order, then the
// background switch when there is one), with a new node id.
void writeClustersScript(VrmlWriter& writer, const std::vector<std::int32_t>& ids);

// The output cluster of a world's faceset (clustering keeps it in its faces'
// lightofs field), -1 outside every cluster.
std::int32_t faceCluster(const ModelFaces& faces, const Faceset& set);

// How many leading facesets of the world (in face order) lie outside every
// cluster: the Cluster nodes hold those after them.
std::size_t facesetsOutsideClusters(const ModelFaces& faces);

// The world's facesets of the output clusters as Cluster instances, the
// background switch (with the job's doBackground) and the controlling Script.
// The facesets are in face order (faces outside every cluster first); returns
// how many leading facesets lie outside every cluster, left to the caller.
std::size_t writeClusterNodes(VrmlWriter& writer, ConversionJob& job, ModelFaces& faces);

} // namespace brushlight
