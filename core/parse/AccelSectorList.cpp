#include "core/parse/AccelSectorList.h"

#include <algorithm>
#include <iterator>

#include "base/Log.h"
#include "core/parse/DatxSensorData.h"

namespace kiv {

namespace {

AccelSectorList::SectorInfo infoOf(const AccelSector& sector)
{
    AccelSectorList::SectorInfo info;
    info.startSample = sector.startSample;
    info.sampleCount = sector.sampleCount;
    info.slotCount = sector.slotCount();
    info.firstRunSlot = sector.runs.empty() ? AccelSectorList::SectorInfo::kNoRun : sector.runs.begin()->first;
    std::uint32_t together = 0;
    std::uint32_t previousSlot = 0;
    for (const auto& [slot, repetitions] : sector.runs) {
        together = together != 0 && slot == previousSlot + 1 ? together + repetitions : repetitions;
        previousSlot = slot;
        info.runSamples += repetitions;
        info.longestRun = std::max(info.longestRun, together);
    }
    info.valid = sector.valid;
    return info;
}

}  // namespace

const AccelSector& AccelSectorList::Sectors::Iterator::operator*() const
{
    return sectors_->at(index_, scratch_);
}

void AccelSectorList::Sectors::clear()
{
    bytes_ = nullptr;
    fromBytes_.clear();
    fromBytes_.shrink_to_fit();
    whole_.clear();
}

AccelSectorList::SectorInfo AccelSectorList::Sectors::info(std::size_t k) const
{
    if (k >= fromBytes_.size())
        return infoOf(whole_.at(k - fromBytes_.size()));
    return fromBytes_[k].facts;
}

const AccelSector& AccelSectorList::Sectors::at(std::size_t k, AccelSector& scratch) const
{
    if (k >= fromBytes_.size())
        return whole_.at(k - fromBytes_.size());
    decode(k, scratch, true);
    return scratch;
}

void AccelSectorList::Sectors::decode(std::size_t k, AccelSector& into, bool quiet) const
{
    const ByteSector& b = fromBytes_[k];
    const std::size_t offset = k * std::size_t{settings_.dataBytesPerSector};
    AccelSector::LoadParams params;
    params.settings = settings_;
    params.lastGood = b.lastGoodBefore;
    params.payloadBytes = static_cast<std::uint32_t>(
        std::min<std::size_t>(settings_.dataBytesPerSector, bytes_->size() - std::min(offset, bytes_->size())));
    params.valid = b.trailerValid;
    params.quiet = quiet;
    into.reset();
    into.loadFromBytes(*bytes_, offset, params);
    into.startSample = b.facts.startSample;
}

void AccelSectorList::reset()
{
    sectors.clear();
    slotCount = 0;
    totalSamples = 0;
    flaggedSectors = erasedSectors = zeroSectors = 0;
    partlyErasedSectors = partlyZeroSectors = partialZeroSectors = 0;
}

void AccelSectorList::detachFromBytes()
{
    if (sectors.fromBytes_.empty())
        return;
    std::deque<AccelSector> whole;
    for (std::size_t k = 0; k < sectors.fromBytes_.size(); ++k)
        sectors.decode(k, whole.emplace_back(), true);
    std::move(sectors.whole_.begin(), sectors.whole_.end(), std::back_inserter(whole));
    sectors.clear();
    sectors.whole_ = std::move(whole);
}

AccelSector& AccelSectorList::addSector() { return sectors.whole_.emplace_back(); }

void AccelSectorList::accountSector(const AccelSector& sector)
{
    slotCount += sector.slotCount();
    totalSamples += sector.sampleCount;
    flaggedSectors += !sector.sampleFlags.empty();
    erasedSectors += sector.allErased;
    zeroSectors += sector.allZero;
    partlyErasedSectors += sector.someErased;
    partlyZeroSectors += sector.someZero;
    partialZeroSectors += sector.somePartialZero;
}

void AccelSectorList::loadSectorsFromBytes(const std::vector<std::uint8_t>& bytes,
                                           const std::vector<bool>& validBits,
                                           const std::vector<std::uint32_t>& ledFlashCounters,
                                           const AccelSectionSettings& sectionSettings)
{
    reset();
    settings = sectionSettings;
    // A zero payload length would never advance through the bytes.
    if (bytes.empty() || settings.dataBytesPerSector == 0)
        return;
    lastGood = settings.blankSample();

    sectors.bytes_ = &bytes;
    sectors.settings_ = settings;
    const std::size_t count = (bytes.size() + settings.dataBytesPerSector - 1) / settings.dataBytesPerSector;
    sectors.fromBytes_.reserve(count);
    AccelSector sector;
    for (std::size_t g = 0; g < count; ++g) {
        Sectors::ByteSector& b = sectors.fromBytes_.emplace_back();
        b.lastGoodBefore = lastGood;
        b.trailerValid = g < validBits.size() ? validBits[g] : true;
        b.facts.startSample = totalSamples;
        sectors.decode(g, sector, false);
        if (sector.valid)
            lastGood = sector.lastGood;
        b.facts = infoOf(sector);
        accountSector(sector);
    }

    if (flaggedSectors > 0) {
        KIVLOG(WARNING) << "Found " << flaggedSectors << " invalid sectors";
        insertInvalidSectorTimeAdjustments(validBits, ledFlashCounters);
    }
}

void AccelSectorList::loadSectorsFromBytes(const std::vector<std::uint8_t>& bytes, const DatxSensorData& sensorData,
                                           const AccelSectionSettings& sectionSettings)
{
    loadSectorsFromBytes(bytes, sensorData.valid, sensorData.ledFlashCounter, sectionSettings);
}

void AccelSectorList::insertInvalidSectorTimeAdjustments(const DatxSensorData& sensorData) const
{
    insertInvalidSectorTimeAdjustments(sensorData.valid, sensorData.ledFlashCounter);
}

void AccelSectorList::insertInvalidSectorTimeAdjustments(const std::vector<bool>& validBits,
                                                         const std::vector<std::uint32_t>& ledFlashCounters) const
{
    const std::size_t records = std::min(validBits.size(), ledFlashCounters.size());
    for (std::size_t i = 1; i < sectors.size() && i < records; ++i)
        KIVLOG(INFO) << i << ": " << (sectors.info(i).valid ? "Valid " : "INVALID ") << ledFlashCounters[i];
}

}  // namespace kiv
