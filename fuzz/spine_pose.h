/*
 * Exercises loaded skeleton data through the Spine runtime's posing, animation and drawing code. A
 * reader calls FuzzLoader while it loads, and the finished data then goes to pose(), which
 * computes vertices, samples curves and passes the data on to animate(). That function advances
 * one skeleton and hands it to a FuzzRenderer after each step. The renderer keeps its buffers,
 * clipper and frame count between draws, so per-slot and per-frame state has to be reset inside
 * draw(). Results are not compared with expected values.
 */
#pragma once

// What the skeleton fuzzers do with every input that loads: pose it in each
// skin and compute the world vertices of every attachment, then play every
// animation on two mixing tracks and draw each step through clipping and both
// vertex effects, so that a check a reader missed shows where the data is used.
#include "engine/spine/runtime/spine.h"

#include <memory>
#include <vector>

namespace spinefuzz {

// Attachments with a plausible region and no atlas.
class FuzzLoader : public spine::AttachmentLoader {
public:
    // The name's length picks the variant, so an input can steer it. A six-letter name gives an
    // original width of 0 and false for the last UV argument; a five-letter name gives 20 and
    // true.
    spine::RegionAttachment* newRegionAttachment(spine::Skin&, const spine::String& name,
                                                 const spine::String&) override {
        auto* region = new spine::RegionAttachment(name);
        region->setUVs(0.25f, 0.25f, 0.75f, 0.5f, name.length() % 2 == 1);
        region->setRegionWidth(16);
        region->setRegionHeight(8);
        region->setRegionOriginalWidth(name.length() % 3 == 0 ? 0 : 20);
        region->setRegionOriginalHeight(10);
        region->setRegionOffsetX(2);
        region->setRegionOffsetY(1);
        return region;
    }
    // The length modulo 4 picks a rotation of 0, 90, 180 or 270 degrees, and a multiple of 5 gives
    // a region height of 0. A five-letter name therefore gets 90 degrees and no height.
    spine::MeshAttachment* newMeshAttachment(spine::Skin&, const spine::String& name, const spine::String&) override {
        auto* mesh = new spine::MeshAttachment(name);
        mesh->setRegionU(0.25f);
        mesh->setRegionV(0.25f);
        mesh->setRegionU2(0.75f);
        mesh->setRegionV2(0.5f);
        mesh->setRegionDegrees(static_cast<int>(name.length() % 4) * 90);
        mesh->setRegionWidth(16);
        mesh->setRegionHeight(name.length() % 5 == 0 ? 0 : 8);
        mesh->setRegionOriginalWidth(20);
        mesh->setRegionOriginalHeight(10);
        return mesh;
    }
    spine::BoundingBoxAttachment* newBoundingBoxAttachment(spine::Skin&, const spine::String& name) override {
        return new spine::BoundingBoxAttachment(name);
    }
    spine::PathAttachment* newPathAttachment(spine::Skin&, const spine::String& name) override {
        return new spine::PathAttachment(name);
    }
    spine::PointAttachment* newPointAttachment(spine::Skin&, const spine::String& name) override {
        return new spine::PointAttachment(name);
    }
    spine::ClippingAttachment* newClippingAttachment(spine::Skin&, const spine::String& name) override {
        return new spine::ClippingAttachment(name);
    }
};

// A null attachment fails each cast, so an empty slot does nothing. Meshes, paths, bounding boxes
// and clipping shapes all take the first branch, since they derive from VertexAttachment.
inline void worldVertices(spine::Slot& slot, spine::Attachment* attachment, spine::Vector<float>& out) {
    if (auto* vertices = dynamic_cast<spine::VertexAttachment*>(attachment)) {
        vertices->computeWorldVertices(slot, out);
    } else if (auto* region = dynamic_cast<spine::RegionAttachment*>(attachment)) {
        region->computeWorldVertices(slot.getBone(), out, 0, 2);
    } else if (auto* point = dynamic_cast<spine::PointAttachment*>(attachment)) {
        float x, y;
        point->computeWorldPosition(slot.getBone(), x, y);
        point->computeWorldRotation(slot.getBone());
    }
}

// Draws the skeleton as a renderer does: world vertices of each slot in draw
// order, clipped while a clipping attachment is active, then every vertex
// through the effects.
class FuzzRenderer {
public:
    FuzzRenderer() : _pow(2), _powOut(3), _jitter(3, 2), _swirl(40, _pow) {
        _jitter.setSeed(7);
        _swirl.setAngle(90);
        _swirl.setCenterX(5);
    }

    void draw(spine::Skeleton& skeleton) {
        // The count runs on across animations. With four draws for each animation, both effects
        // get two of them.
        spine::VertexEffect* effect = (_frame++ % 2 == 0) ? static_cast<spine::VertexEffect*>(&_jitter) : &_swirl;
        effect->begin(skeleton);
        for (spine::Slot* slot : skeleton.getDrawOrder()) {
            spine::Attachment* attachment = slot->getAttachment();
            if (auto* clip = dynamic_cast<spine::ClippingAttachment*>(attachment)) {
                _clipper.clipStart(*slot, clip);
                // Skipping the rest of the loop also skips clipEnd for this slot, so the clip
                // stays active for the slots that follow.
                continue;
            }
            // The buffers are members and still hold the previous slot's data. A slot with no
            // region or mesh leaves them empty, so nothing is clipped or transformed for it, but
            // its clipEnd below still runs.
            _vertices.clear();
            _uvs.clear();
            _triangles.clear();
            if (auto* region = dynamic_cast<spine::RegionAttachment*>(attachment)) {
                // Four corners of x and y make 8 floats, and the two triangles share the edge
                // between corners 0 and 2.
                _vertices.setSize(8, 0);
                region->computeWorldVertices(slot->getBone(), _vertices, 0, 2);
                for (float uv : region->getUVs()) _uvs.add(uv);
                for (unsigned short index : {0, 1, 2, 2, 3, 0}) _triangles.add(index);
            } else if (auto* mesh = dynamic_cast<spine::MeshAttachment*>(attachment)) {
                mesh->computeWorldVertices(*slot, _vertices);
                for (float uv : mesh->getUVs()) _uvs.add(uv);
                for (unsigned short index : mesh->getTriangles()) _triangles.add(index);
            }
            spine::Vector<float>* vertices = &_vertices;
            spine::Vector<float>* uvs = &_uvs;
            if (_clipper.isClipping() && _triangles.size() > 0) {
                _clipper.clipTriangles(_vertices, _triangles, _uvs, 2);
                vertices = &_clipper.getClippedVertices();
                uvs = &_clipper.getClippedUVs();
            }
            // These are copies, so an effect that changes the colours leaves the slot's own
            // untouched.
            spine::Color light = slot->getColor(), dark = slot->getDarkColor();
            // The shorter list sets the end: 8 position floats with 6 UV floats give three
            // vertices. Adding to i, rather than subtracting from the unsigned sizes, keeps empty
            // lists from wrapping round.
            for (size_t i = 0; i + 1 < vertices->size() && i + 1 < uvs->size(); i += 2)
                effect->transform((*vertices)[i], (*vertices)[i + 1], (*uvs)[i], (*uvs)[i + 1], light, dark);
            _clipper.clipEnd(*slot);
        }
        // Ends a clip whose end slot did not come up in the draw order; otherwise it would carry
        // over into the next draw.
        _clipper.clipEnd();
        effect->end();
        _powOut.apply(0.5f);
    }

private:
    // Must stay declared before _swirl, which is constructed with it: members are built in
    // declaration order, whatever the initialiser list says.
    spine::PowInterpolation _pow;
    spine::PowOutInterpolation _powOut;
    spine::JitterVertexEffect _jitter;
    spine::SwirlVertexEffect _swirl;
    spine::SkeletonClipping _clipper;
    spine::Vector<float> _vertices, _uvs;
    spine::Vector<unsigned short> _triangles;
    size_t _frame = 0;
};

// Every animation on track 0 while the one before it keeps playing on track
// 1 and mixes out, a few steps each, drawn after each step.
inline void animate(spine::SkeletonData& data) {
    if (data.getAnimations().size() == 0) return;
    spine::Skeleton skeleton(&data);
    if (data.getSkins().size() > 0) skeleton.setSkin(data.getSkins()[data.getSkins().size() - 1]);
    skeleton.setToSetupPose();
    spine::AnimationStateData stateData(&data);
    stateData.setDefaultMix(0.1f);
    spine::AnimationState state(&stateData);
    FuzzRenderer renderer;
    spine::Animation* previous = nullptr;
    for (spine::Animation* animation : data.getAnimations()) {
        state.setAnimation(0, animation, true);
        if (previous != nullptr) {
            // setAnimation replaces what track 1 held, so the empty animation has to be queued
            // after it.
            spine::TrackEntry* entry = state.setAnimation(1, previous, false);
            if (entry != nullptr) entry->setMixBlend(spine::MixBlend_Add);
            state.addEmptyAnimation(1, 0.05f, 0.1f);
        }
        // The steps add up to 0, 0.05, 0.35 and 1.35, so the first two fall before the empty
        // animation's 0.1 delay and the third passes it.
        for (float delta : {0.0f, 0.05f, 0.3f, 1.0f}) {
            state.update(delta);
            // The order matters: apply sets local bone values from the advanced tracks, and
            // drawing needs the world transforms computed from them.
            state.apply(skeleton);
            skeleton.updateWorldTransform();
            renderer.draw(skeleton);
        }
        previous = animation;
    }
}

inline void pose(spine::SkeletonData& data) {
    std::unique_ptr<spine::Skeleton> skeleton(new spine::Skeleton(&data));
    spine::Vector<float> out;
    std::vector<spine::Skin*> skins(data.getSkins().begin(), data.getSkins().end());
    // The null entry ensures one pass over the slots even when the data has no skins. It sets no
    // skin, so after others it keeps the last one.
    skins.push_back(nullptr);
    for (spine::Skin* skin : skins) {
        if (skin != nullptr) skeleton->setSkin(skin);
        skeleton->setToSetupPose();
        skeleton->updateWorldTransform();
        for (spine::Slot* slot : skeleton->getSlots()) worldVertices(*slot, slot->getAttachment(), out);
        if (skin == nullptr) continue;
        // This reaches attachments the current pose does not show. The index i serves both the
        // skin's table and the skeleton's slots, so the table must not be longer than the slot
        // list.
        for (size_t i = 0; i < skin->getSlotTableSize(); ++i)
            for (const spine::Skin::Entry& entry : skin->getEntries(i))
                worldVertices(*skeleton->getSlots()[i], entry.attachment, out);
    }
    // Every curve of every timeline, sampled.
    for (spine::Animation* animation : data.getAnimations()) {
        for (spine::Timeline* timeline : animation->getTimelines()) {
            animation->hasTimeline(timeline->getPropertyId());
            if (auto* curve = dynamic_cast<spine::CurveTimeline*>(timeline))
                for (size_t i = 0; i + 1 < curve->getFrameCount(); ++i) curve->getCurvePercent(i, 0.5f);
        }
    }
    animate(data);
    // Skins copied into a new one: every attachment copied or linked.
    spine::Skin merged("merged");
    // The limit is set before the first copySkin call, so it is in place for each entry copied in.
    merged.setSlotLimit(data.getSlots().size());
    for (spine::Skin* skin : data.getSkins()) merged.copySkin(skin);
}

} // namespace spinefuzz
