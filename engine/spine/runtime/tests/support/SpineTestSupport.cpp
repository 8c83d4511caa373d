/*
 * Gives the runtime tests their allocation bookkeeping, their recording and plain loaders, and a
 * text form of loaded skeletons that can be compared as a string. SpineTest installs its
 * CountingExtension as the runtime's global extension before a test body and puts the former one
 * back afterwards, so memory the runtime takes in between passes through the bookkeeping. Skeleton
 * bytes go from readFixture through readJson or readBinary, which build attachments through the
 * loader passed in, and dump then walks the resulting data. Data returned by the readers has to be
 * deleted before TearDown, which checks that no block is still recorded as live.
 */
#include "engine/spine/runtime/tests/support/SpineTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace spinetest {

void* CountingExtension::allocate(size_t size, const char* file, int line) {
    void* p = DefaultSpineExtension::allocate(size, file, line);
    // The size is kept beside the address, so a test can look at how much is outstanding as well
    // as at which blocks.
    live[p] = size;
    ++allocations;
    return p;
}

void* CountingExtension::callocate(size_t num, size_t size, const char* file, int line) {
    void* p = DefaultSpineExtension::callocate(num, size, file, line);
    // Stores the byte total rather than the element count: 4 elements of 8 bytes are entered as
    // 32.
    live[p] = num * size;
    ++allocations;
    return p;
}

void* CountingExtension::reallocate(void* ptr, size_t size, const char* file, int line) {
    void* p = DefaultSpineExtension::reallocate(ptr, size, file, line);
    // The old entry has to go before the new one is written. When the block is resized in place
    // both addresses are equal, and erasing second would drop the entry of a block that is still
    // live. A null ptr matches no entry unless null itself was recorded. The allocations counter
    // stays as it is, and neither freed nor log gets an entry for the old address.
    live.erase(ptr);
    live[p] = size;
    return p;
}

void CountingExtension::freeMemory(void* mem, const char* file, int line) {
    // Recording comes before the base call, while the address still belongs to this block.
    // Afterwards the pointer is only a value to compare, and the allocator may hand the same
    // address out again, so one address can appear in freed more than once.
    freed.push_back(mem);
    log.emplace_back('f', mem);
    live.erase(mem);
    DefaultSpineExtension::freeMemory(mem, file, line);
}

// Leaves live alone, because an announcement releases no memory. Writing to the same log as
// freeMemory lets a test check whether an address was announced before or after a given free,
// which the two separate vectors cannot show.
void CountingExtension::announceDispose(void* address) {
    announced.push_back(address);
    log.emplace_back('a', address);
}

// The runtime keeps a pointer to a member of the fixture, which stays valid because gtest destroys
// the fixture object only after TearDown has run.
void SpineTest::SetUp() { _previous = spine::SpineExtension::setInstance(&extension); }

void SpineTest::TearDown() {
    // Locals of the test body are already destroyed here, so what remains in live was really left
    // behind. EXPECT rather than ASSERT matters: a fatal failure would return at once and leave
    // the global instance pointing at an extension about to be destroyed.
    EXPECT_TRUE(extension.live.empty()) << extension.live.size() << " runtime allocations outlive the test";
    spine::SpineExtension::setInstance(_previous);
}

std::string readFixture(const std::string& name) {
    // Binary mode keeps the bytes exact on platforms that translate line endings, which would
    // corrupt a binary skeleton. A missing file fails the test without stopping it, and the caller
    // then gets an empty string.
    std::ifstream in(std::string(SPINE_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string str(const spine::String& s) {
    // A String without a buffer is kept apart from an empty one, and constructing a std::string
    // from a null pointer is avoided. The explicit length means the copy does not depend on a
    // terminator.
    return s.buffer() != nullptr ? std::string(s.buffer(), s.length()) : "(null)";
}

void RecordingTextureLoader::loadPageTexture(spine::AtlasPage& page, const spine::String& path) {
    // The page is copied before its size is replaced below, so loaded shows what the atlas handed
    // over and not what this hook made of it.
    loaded.push_back(
        {str(page.name), str(path), page.width, page.height, page.minFilter, page.magFilter, page.uWrap, page.vWrap});
    // Only the width decides whether both sizes are replaced; replaceHeight is then taken as it
    // is, even if it is 0.
    if (replaceWidth > 0) {
        page.width = replaceWidth;
        page.height = replaceHeight;
    }
    // The record was already added, so the first page gets textures[1], the eighth textures[0] and
    // the ninth textures[1] again. The addresses point into this loader and serve as
    // distinguishable handles; unloadPageTexture merely notes them and frees nothing.
    page.setRendererObject(&textures[loaded.size() % 8]);
}

void RecordingTextureLoader::unloadPageTexture(void* texture) { unloaded.push_back(texture); }

void HookRecordingLoader::prepareAttachment(spine::Attachment* attachment) {
    // Builds one line per call from the attachment's state at that moment, so a test can tell
    // whether the geometry was ready when the hook ran. A mesh "m" with four vertices and two
    // triangles gives "m uvs=8 triangles=6 world=8"; kinds other than mesh and region give just
    // their name.
    std::string entry = str(attachment->getName());
    if (auto* mesh = dynamic_cast<spine::MeshAttachment*>(attachment)) {
        entry += " uvs=" + std::to_string(mesh->getUVs().size()) +
                 " triangles=" + std::to_string(mesh->getTriangles().size()) +
                 " world=" + std::to_string(mesh->getWorldVerticesLength());
    } else if (auto* region = dynamic_cast<spine::RegionAttachment*>(attachment)) {
        entry += " offset0=" + std::to_string(region->getOffset()[0]);
    }
    prepared.push_back(entry);
}

// The path argument is ignored, so skeletons load without their images. As with the other
// factories here, the loader keeps no pointer to what it creates and sets nothing beyond the name.
spine::RegionAttachment* PlainLoader::newRegionAttachment(spine::Skin&, const spine::String& name,
                                                          const spine::String&) {
    return new spine::RegionAttachment(name);
}
spine::MeshAttachment* PlainLoader::newMeshAttachment(spine::Skin&, const spine::String& name, const spine::String&) {
    return new spine::MeshAttachment(name);
}
spine::BoundingBoxAttachment* PlainLoader::newBoundingBoxAttachment(spine::Skin&, const spine::String& name) {
    return new spine::BoundingBoxAttachment(name);
}
spine::PathAttachment* PlainLoader::newPathAttachment(spine::Skin&, const spine::String& name) {
    return new spine::PathAttachment(name);
}
spine::PointAttachment* PlainLoader::newPointAttachment(spine::Skin&, const spine::String& name) {
    return new spine::PointAttachment(name);
}
spine::ClippingAttachment* PlainLoader::newClippingAttachment(spine::Skin&, const spine::String& name) {
    return new spine::ClippingAttachment(name);
}

spine::SkeletonData* readJson(const std::string& json, spine::AttachmentLoader& loader, float scale,
                              std::string* error) {
    // The reader lives only for this call, so its error text is copied out before returning. When
    // error is given it is written on success as well, replacing whatever the caller had in it.
    // The returned data is the caller's to delete.
    spine::SkeletonJson reader(&loader);
    reader.setScale(scale);
    spine::SkeletonData* data = reader.readSkeletonData(json.data(), json.size());
    if (error != nullptr) *error = str(reader.getError());
    return data;
}

spine::SkeletonData* readBinary(const std::string& bytes, spine::AttachmentLoader& loader, float scale,
                                std::string* error) {
    spine::SkeletonBinary reader(&loader);
    reader.setScale(scale);
    spine::SkeletonData* data =
        reader.readSkeletonData(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    if (error != nullptr) *error = str(reader.getError());
    return data;
}

namespace {

// Collects the text of a dump. The short appenders put a space before their value and return the
// object for chaining, while line starts a new row and ends the chain.
class Dump {
public:
    std::string text() const { return _out.str(); }

    Dump& f(float v) {
        char buffer[32];
        // Negative zero compares equal to 0 and is printed as "0" rather than "-0", so two loads
        // differing only in the sign of a zero give the same text. Otherwise five significant
        // digits remain: 0.123456 becomes 0.12346.
        std::snprintf(buffer, sizeof(buffer), " %.5g", static_cast<double>(v) == 0 ? 0.0 : static_cast<double>(v));
        _out << buffer;
        return *this;
    }
    Dump& i(long long v) {
        _out << ' ' << v;
        return *this;
    }
    Dump& s(const spine::String& v) {
        _out << ' ' << str(v);
        return *this;
    }
    Dump& w(const char* word) {
        _out << ' ' << word;
        return *this;
    }
    Dump& c(const spine::Color& color) { return f(color.r).f(color.g).f(color.b).f(color.a); }
    template <typename T>
    Dump& floats(const spine::Vector<T>& v) {
        // The brackets keep an empty vector visible as "[ ]" and mark where one list ends and the
        // next begins. Integer elements are printed through f too, so they follow the same
        // five-digit rounding.
        _out << " [";
        for (size_t k = 0; k < v.size(); ++k) f(static_cast<float>(v[k]));
        _out << " ]";
        return *this;
    }
    void line(const char* head) { _out << '\n' << head; }

private:
    std::ostringstream _out;
};

void dumpCurves(Dump& d, spine::CurveTimeline& timeline) {
    d.w("curves");
    // The last frame has no curve after it, so three frames give curves 0 and 1. Writing k + 1 <
    // count instead of k < count - 1 keeps an empty timeline from wrapping the unsigned count.
    // Curves are compared by their type and by their output at 0.3 and 0.7, not by their stored
    // points.
    for (size_t k = 0; k + 1 < timeline.getFrameCount(); ++k)
        d.f(timeline.getCurveType(k)).f(timeline.getCurvePercent(k, 0.3f)).f(timeline.getCurvePercent(k, 0.7f));
}

void dumpAttachment(Dump& d, spine::Attachment* a) {
    d.s(a->getName());
    // Handled apart from the chain below because meshes, boxes, paths and clippings share this
    // base and still need their own fields. Related attachments are printed by name, since their
    // addresses differ between loads.
    if (auto* vertex = dynamic_cast<spine::VertexAttachment*>(a)) {
        d.w("bones").floats(vertex->getBones()).w("vertices").floats(vertex->getVertices());
        d.w("world").i(static_cast<long long>(vertex->getWorldVerticesLength()));
        d.w("deform").s(vertex->getDeformAttachment() != nullptr ? vertex->getDeformAttachment()->getName()
                                                                 : spine::String("none"));
    }
    if (auto* region = dynamic_cast<spine::RegionAttachment*>(a)) {
        d.w("region").s(region->getPath()).f(region->getX()).f(region->getY()).f(region->getRotation());
        d.f(region->getScaleX()).f(region->getScaleY()).f(region->getWidth()).f(region->getHeight());
        d.c(region->getColor()).w("uvs").floats(region->getUVs()).w("offset").floats(region->getOffset());
    } else if (auto* mesh = dynamic_cast<spine::MeshAttachment*>(a)) {
        d.w("mesh").s(mesh->getPath()).c(mesh->getColor()).w("regionUVs").floats(mesh->getRegionUVs());
        d.w("uvs").floats(mesh->getUVs()).w("triangles").floats(mesh->getTriangles()).i(mesh->getHullLength());
        d.w("edges").floats(mesh->getEdges()).f(mesh->getWidth()).f(mesh->getHeight());
        d.w("parent").s(mesh->getParentMesh() != nullptr ? mesh->getParentMesh()->getName() : spine::String("none"));
    } else if (auto* box = dynamic_cast<spine::BoundingBoxAttachment*>(a)) {
        d.w("box").c(box->getColor());
    } else if (auto* path = dynamic_cast<spine::PathAttachment*>(a)) {
        d.w("path").i(path->isClosed()).i(path->isConstantSpeed()).floats(path->getLengths()).c(path->getColor());
    } else if (auto* point = dynamic_cast<spine::PointAttachment*>(a)) {
        d.w("point").f(point->getX()).f(point->getY()).f(point->getRotation()).c(point->getColor());
    } else if (auto* clip = dynamic_cast<spine::ClippingAttachment*>(a)) {
        d.w("clip").s(clip->getEndSlot() != nullptr ? clip->getEndSlot()->getName() : spine::String("none"));
        d.c(clip->getColor());
    }
}

void dumpTimeline(Dump& d, spine::Timeline* t) {
    d.line("  timeline");
    // A deform id holds its attachment's id, which differs from load to load.
    if (dynamic_cast<spine::DeformTimeline*>(t) == nullptr) d.i(t->getPropertyId());
    // Scale and shear timelines derive from TranslateTimeline and print as "translate"; likewise
    // path spacing prints as "pathPosition". The property id written above is what tells them
    // apart.
    if (auto* x = dynamic_cast<spine::RotateTimeline*>(t)) {
        d.w("rotate").i(x->getBoneIndex()).floats(x->getFrames());
    } else if (auto* x = dynamic_cast<spine::TranslateTimeline*>(t)) {
        d.w("translate").i(x->getBoneIndex()).floats(x->getFrames());
    } else if (auto* x = dynamic_cast<spine::ColorTimeline*>(t)) {
        d.w("color").i(x->getSlotIndex()).floats(x->getFrames());
    } else if (auto* x = dynamic_cast<spine::TwoColorTimeline*>(t)) {
        d.w("twoColor").i(x->getSlotIndex()).floats(x->getFrames());
    } else if (auto* x = dynamic_cast<spine::AttachmentTimeline*>(t)) {
        d.w("attachment").i(static_cast<long long>(x->getSlotIndex())).floats(x->getFrames());
        for (size_t k = 0; k < x->getAttachmentNames().size(); ++k) d.s(x->getAttachmentNames()[k]);
    } else if (auto* x = dynamic_cast<spine::DeformTimeline*>(t)) {
        d.w("deform").i(x->getSlotIndex()).s(x->getAttachment()->getName()).floats(x->getFrames());
        for (size_t k = 0; k < x->getVertices().size(); ++k) d.floats(x->getVertices()[k]);
    } else if (auto* x = dynamic_cast<spine::EventTimeline*>(t)) {
        d.w("events").floats(x->getFrames());
        for (size_t k = 0; k < x->getEvents().size(); ++k) {
            // The event is dereferenced without a null check, so a dumped timeline needs an event
            // set at each of its frames.
            spine::Event* e = x->getEvents()[k];
            d.s(e->getData().getName()).f(e->getTime()).i(e->getIntValue()).f(e->getFloatValue());
            d.s(e->getStringValue()).f(e->getVolume()).f(e->getBalance());
        }
    } else if (auto* x = dynamic_cast<spine::DrawOrderTimeline*>(t)) {
        d.w("drawOrder").floats(x->getFrames());
        for (size_t k = 0; k < x->getDrawOrders().size(); ++k) d.floats(x->getDrawOrders()[k]);
    } else if (auto* x = dynamic_cast<spine::IkConstraintTimeline*>(t)) {
        d.w("ik").i(x->getIkConstraintIndex()).floats(x->getFrames());
    } else if (auto* x = dynamic_cast<spine::TransformConstraintTimeline*>(t)) {
        d.w("transform").i(x->getTransformConstraintIndex()).floats(x->getFrames());
    } else if (auto* x = dynamic_cast<spine::PathConstraintPositionTimeline*>(t)) {
        d.w("pathPosition").i(x->getPathConstraintIndex()).floats(x->getFrames());
    } else if (auto* x = dynamic_cast<spine::PathConstraintMixTimeline*>(t)) {
        d.w("pathMix").i(x->getPathConstraintIndex()).floats(x->getFrames());
    }
    // A separate test, because many of the classes matched above are also curve timelines.
    // Attachment, event and draw order timelines are not, and get no curves.
    if (auto* curve = dynamic_cast<spine::CurveTimeline*>(t)) dumpCurves(d, *curve);
}

void dumpConstraintData(Dump& d, spine::ConstraintData& c) {
    d.s(c.getName()).i(static_cast<long long>(c.getOrder())).i(c.isSkinRequired());
}

} // namespace

// Writes one row per object in stored order, so a differing row points at the object concerned,
// and a change of order counts as a difference too.
std::string dump(spine::SkeletonData& data) {
    Dump d;
    d.line("skeleton");
    d.s(data.getHash()).s(data.getVersion()).f(data.getX()).f(data.getY()).f(data.getWidth()).f(data.getHeight());
    d.f(data.getFps()).s(data.getImagesPath()).s(data.getAudioPath());
    for (spine::BoneData* b : data.getBones()) {
        d.line("bone");
        d.i(b->getIndex()).s(b->getName()).s(b->getParent() != nullptr ? b->getParent()->getName() : "none");
        d.f(b->getLength()).f(b->getX()).f(b->getY()).f(b->getRotation()).f(b->getScaleX()).f(b->getScaleY());
        d.f(b->getShearX()).f(b->getShearY()).i(b->getTransformMode()).i(b->isSkinRequired()).c(b->getColor());
    }
    for (spine::SlotData* s : data.getSlots()) {
        d.line("slot");
        d.i(s->getIndex()).s(s->getName()).s(s->getBoneData().getName()).c(s->getColor());
        // The dark color is printed even when the slot has none, with the flag in front telling
        // the two cases apart.
        d.i(s->hasDarkColor()).c(s->getDarkColor()).s(s->getAttachmentName()).i(s->getBlendMode());
    }
    for (spine::IkConstraintData* c : data.getIkConstraints()) {
        d.line("ik");
        dumpConstraintData(d, *c);
        // Bone names are written without a count, so the name after the last bone is the target's;
        // the other two constraint kinds follow the same layout.
        for (spine::BoneData* b : c->getBones()) d.s(b->getName());
        d.s(c->getTarget()->getName()).f(c->getMix()).f(c->getSoftness()).i(c->getBendDirection());
        d.i(c->getCompress()).i(c->getStretch()).i(c->getUniform());
    }
    for (spine::TransformConstraintData* c : data.getTransformConstraints()) {
        d.line("transform");
        dumpConstraintData(d, *c);
        for (spine::BoneData* b : c->getBones()) d.s(b->getName());
        d.s(c->getTarget()->getName()).i(c->isLocal()).i(c->isRelative()).f(c->getOffsetRotation());
        d.f(c->getOffsetX()).f(c->getOffsetY()).f(c->getOffsetScaleX()).f(c->getOffsetScaleY());
        d.f(c->getOffsetShearY()).f(c->getRotateMix()).f(c->getTranslateMix()).f(c->getScaleMix());
        d.f(c->getShearMix());
    }
    for (spine::PathConstraintData* c : data.getPathConstraints()) {
        d.line("path");
        dumpConstraintData(d, *c);
        for (spine::BoneData* b : c->getBones()) d.s(b->getName());
        d.s(c->getTarget()->getName()).i(c->getPositionMode()).i(c->getSpacingMode()).i(c->getRotateMode());
        d.f(c->getOffsetRotation()).f(c->getPosition()).f(c->getSpacing()).f(c->getRotateMix());
        d.f(c->getTranslateMix());
    }
    for (spine::Skin* skin : data.getSkins()) {
        d.line("skin");
        d.s(skin->getName()).i(skin == data.getDefaultSkin());
        for (spine::BoneData* b : skin->getBones()) d.s(b->getName());
        for (spine::ConstraintData* c : skin->getConstraints()) d.s(c->getName());
        // The slot table reaches only as far as the skin needs and can be shorter than the
        // skeleton's slot list, so its own size is the bound.
        for (size_t slot = 0; slot < skin->getSlotTableSize(); ++slot) {
            for (const spine::Skin::Entry& entry : skin->getEntries(slot)) {
                d.line(" attachment");
                // This is the name the skin files the attachment under; dumpAttachment prints the
                // attachment's own name next, and the two may differ.
                d.i(static_cast<long long>(slot)).s(entry.name);
                dumpAttachment(d, entry.attachment);
            }
        }
    }
    for (spine::EventData* e : data.getEvents()) {
        d.line("event");
        d.s(e->getName()).i(e->getIntValue()).f(e->getFloatValue()).s(e->getStringValue()).s(e->getAudioPath());
        d.f(e->getVolume()).f(e->getBalance());
    }
    for (spine::Animation* a : data.getAnimations()) {
        d.line("animation");
        d.s(a->getName()).f(a->getDuration());
        for (spine::Timeline* t : a->getTimelines()) dumpTimeline(d, t);
    }
    return d.text();
}

} // namespace spinetest
