#include "entities/EntityDriver.h"

#include "entities/EntityContext.h"
#include "entities/EntityHandlerTable.h"
#include "entities/Messages.h"
#include "input/Entity.h"
#include "job/ConversionJob.h"
#include "model/MapModel.h"
#include "vrml/VrmlWriter.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brushlight {

namespace {

// The option bits of the handler rows that the job enables.
std::uint32_t enabledBits(const ConversionJob& job)
{
    std::uint32_t bits = kAlwaysAllowed;
    if (job.doSubmodels)
        bits |= kNeedsSubmodels;
    if (job.doSounds)
        bits |= kNeedsSounds;
    if (job.doAnimation)
        bits |= kNeedsAnimation;
    if (job.doEffects)
        bits |= kNeedsEffects;
    return bits;
}

// Spawnflags that keep an entity out of the conversion whatever its class.
constexpr std::int32_t kSkippedSpawnflags = 0x100 | 0x200 | 0x400;

bool byteLess(const char* a, const char* b)
{
    return std::strcmp(a, b) < 0;
}

class Driver {
public:
    // A driver without a writer only plans (drawnSubmodels).
    Driver(MapModel& map, VrmlWriter* writer, ConversionJob& job, std::span<const HandlerRow> table)
        : map_(map), writer_(writer), job_(job), table_(table), context_(map, job)
    {
    }

    void run();
    // The submodels that run() draws, in the order it draws them.
    std::vector<std::int32_t> drawnSubmodels();

private:
    std::size_t rowIndex(const ConversionEntry& entry) const
    {
        return static_cast<std::size_t>(entry.row - table_.data());
    }

    void collect();
    void validate();
    void linkTargets();
    void clearTargets();
    void linkTeams();
    void assignNodeIds();
    void writeEntries();
    void queueRoutes();
    void logSummary();

    MapModel& map_;
    VrmlWriter* writer_;
    ConversionJob& job_;
    std::span<const HandlerRow> table_;
    // The converters' shared state for this run.
    EntityContext context_;
    std::vector<ConversionEntry> entries_;
    // The target lists, each ended by a null pointer; entries point into it.
    std::vector<ConversionEntry*> targetLists_;
};

void Driver::collect()
{
    const std::uint32_t enabled = enabledBits(job_);
    const bool messages = job_.doAnimation && job_.doMessages;
    for (const Entity& entity : map_.entities()) {
        const std::int32_t spawnflags = entity.spawnflags();
        if (spawnflags & kSkippedSpawnflags)
            continue;
        const HandlerRow* row = nullptr;
        for (const HandlerRow& candidate : table_) {
            if (std::strcmp(candidate.classname, entity.classname) == 0
                && (candidate.flags & kOptionBits & ~enabled) == 0) {
                row = &candidate;
                break;
            }
        }
        if (!row)
            continue;
        ConversionEntry entry{};
        entry.entity = &entity;
        entry.row = row;
        std::int32_t submodel = 0;
        entry.submodel = entity.getSubmodel(submodel) ? submodel : 0;
        entry.spawnflags = spawnflags;
        entry.hasMessage = messages && entity.value("message") != nullptr;
        entries_.push_back(entry);
    }
    // Table order; within a row, entities without a "targetname" first (so an
    // unnamed player start is the first viewpoint, the one a browser binds).
    std::stable_sort(entries_.begin(), entries_.end(), [this](const ConversionEntry& a, const ConversionEntry& b) {
        const std::size_t ra = rowIndex(a);
        const std::size_t rb = rowIndex(b);
        if (ra != rb)
            return ra < rb;
        return a.entity->value("targetname") == nullptr && b.entity->value("targetname") != nullptr;
    });
}

void Driver::linkTargets()
{
    struct NamedEntry {
        const char* name;
        ConversionEntry* entry;
    };
    std::vector<NamedEntry> named;   // list A: "targetname" of entries that can be targeted
    std::vector<NamedEntry> targets; // list B: "target" of entries that can target
    for (ConversionEntry& entry : entries_) {
        if (entry.row->flags & kCanBeTargeted)
            if (const char* name = entry.entity->value("targetname"))
                named.push_back({name, &entry});
        if (entry.row->flags & kCanTarget)
            if (const char* name = entry.entity->value("target"))
                targets.push_back({name, &entry});
    }
    auto byName = [](const NamedEntry& a, const NamedEntry& b) { return byteLess(a.name, b.name); };
    std::stable_sort(named.begin(), named.end(), byName);
    std::stable_sort(targets.begin(), targets.end(), byName);

    // Every distinct target name takes its own A entries (disjoint between
    // names) and one terminator, so this bound holds and the lists never move.
    targetLists_.clear();
    targetLists_.reserve(named.size() + targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i > 0 && std::strcmp(targets[i].name, targets[i - 1].name) == 0) {
            targets[i].entry->targets = targets[i - 1].entry->targets;
            continue;
        }
        auto [first, last] = std::equal_range(named.begin(), named.end(), targets[i], byName);
        if (first == last)
            continue;
        const std::size_t start = targetLists_.size();
        for (auto it = first; it != last; ++it) {
            it->entry->isTarget = true;
            targetLists_.push_back(it->entry);
        }
        targetLists_.push_back(nullptr);
        targets[i].entry->targets = targetLists_.data() + start;
    }
}

void Driver::clearTargets()
{
    for (ConversionEntry& entry : entries_) {
        entry.targets = nullptr;
        entry.isTarget = false;
    }
    targetLists_.clear();
}

// Dropping one entity can make others invalid (a relay whose only target was
// dropped), so validation repeats until every remaining entry accepts.
void Driver::validate()
{
    std::vector<char> accepted;
    while (!job_.cancelled()) {
        linkTargets();
        accepted.assign(entries_.size(), 1);
        bool allAccepted = true;
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (!entries_[i].row->converter.validate(entries_[i], context_)) {
                accepted[i] = 0;
                allAccepted = false;
            }
        }
        if (allAccepted)
            return;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (accepted[i])
                entries_[kept++] = entries_[i];
        entries_.resize(kept);
        clearTargets();
    }
}

// The first entry with a "team" value is the team's master; every later entry
// with the same value (exact) joins its chain in entry order.
void Driver::linkTeams()
{
    std::unordered_map<std::string_view, ConversionEntry*> lastMember;
    for (ConversionEntry& entry : entries_) {
        const char* team = entry.entity->value("team");
        if (!team)
            continue;
        auto [it, isNew] = lastMember.try_emplace(team, &entry);
        if (isNew) {
            entry.teamMaster = &entry;
            continue;
        }
        it->second->teamNext = &entry;
        entry.teamMaster = it->second->teamMaster;
        entry.isTeamFollower = true;
        it->second = &entry;
    }
}

void Driver::assignNodeIds()
{
    for (ConversionEntry& entry : entries_) {
        if (entry.row->flags & kNoNodeId)
            continue;
        const bool chained = ((entry.isTarget || entry.hasMessage) && !entry.isTeamFollower)
                             || entry.targets != nullptr
                             || (entry.isTeamFollower && entry.teamMaster->isTarget);
        if (chained)
            entry.nodeId = writer_->newNodeId();
    }
}

void Driver::writeEntries()
{
    for (ConversionEntry& entry : entries_) {
        if (job_.cancelled())
            return;
        entry.row->converter.write(entry, context_, *writer_);
    }
}

// Each entry's output goes to every target that is not a team follower and to
// the rest of that target's team; an entry that can target also sends its
// output to its Message node.
void Driver::queueRoutes()
{
    for (const ConversionEntry& entry : entries_) {
        if (entry.targets) {
            for (ConversionEntry* const* target = entry.targets; *target; ++target) {
                if ((*target)->isTeamFollower)
                    continue;
                for (const ConversionEntry* member = *target; member; member = member->teamNext)
                    writer_->addRoute(entry.nodeId, member->nodeId, "output", "input");
            }
        }
        if (entry.messageId != 0 && (entry.row->flags & kCanTarget))
            writer_->addRoute(entry.nodeId, entry.messageId, "output", "input");
    }
}

// "Map animation imported: 3 doors, 1 rotating door."
void Driver::logSummary()
{
    std::vector<std::int32_t> counts(table_.size(), 0);
    for (const ConversionEntry& entry : entries_)
        ++counts[rowIndex(entry)];
    MessageLog& log = job_.log;
    log.beginEntry(kInfo).appendText("Map animation imported: ");
    bool first = true;
    for (std::size_t i = 0; i < table_.size(); ++i) {
        if (counts[i] == 0 || !table_[i].displayName)
            continue;
        if (!first)
            log.appendText(", ");
        first = false;
        log.appendInt(counts[i]).appendText(" ").appendText(table_[i].displayName);
        if (counts[i] > 1)
            log.appendText("s");
    }
    log.appendText(".");
}

void Driver::run()
{
    collect();
    if (job_.doAnimation) {
        validate();
        linkTeams();
        // The Console and Message nodes come first and set the entries'
        // messageId, which the node ids and routes below depend on.
        if (job_.doMessages)
            writeMessages(context_, *writer_, entries_);
        assignNodeIds();
    }
    if (job_.cancelled())
        return;
    writeEntries();
    if (job_.cancelled() || !job_.doAnimation)
        return;
    queueRoutes();
    logSummary();
}

} // namespace

std::vector<std::int32_t> Driver::drawnSubmodels()
{
    collect();
    if (job_.doAnimation)
        validate();
    std::vector<std::int32_t> submodels;
    for (const ConversionEntry& entry : entries_)
        if ((entry.row->flags & kNeedsSubmodels) && entry.submodel > 0)
            submodels.push_back(entry.submodel);
    return submodels;
}

void convertEntities(MapModel& map, VrmlWriter& writer, ConversionJob& job, std::span<const HandlerRow> table)
{
    Driver(map, &writer, job, table).run();
}

std::vector<std::int32_t> drawnSubmodels(MapModel& map, ConversionJob& job)
{
    return Driver(map, nullptr, job, entityHandlerTable()).drawnSubmodels();
}

void convertEntities(MapModel& map, VrmlWriter& writer, ConversionJob& job)
{
    convertEntities(map, writer, job, entityHandlerTable());
}

} // namespace brushlight
