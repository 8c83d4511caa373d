/*
 * Writes parsed skeleton data and texture atlases as text by walking the object graph and
 * appending to one string stream. dumpData goes armature by armature through canvas, bones,
 * constraints, slots, skins, actions and animations, and the dump overloads add the nested parts
 * to the same stream. Links to other records are printed as names and enums as integers, so the
 * text holds no addresses. The data is read without being changed, and no state is kept between
 * calls.
 */
#include "engine/dragonbones/runtime/tests/support/DataDump.h"

#include "engine/dragonbones/runtime/model/AnimationData.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/CanvasData.h"
#include "engine/dragonbones/runtime/model/ConstraintData.h"
#include "engine/dragonbones/runtime/model/DisplayData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/model/SkinData.h"
#include "engine/dragonbones/runtime/model/TextureAtlasData.h"
#include "engine/dragonbones/runtime/model/UserData.h"

#include <sstream>

namespace dbtest {

using namespace dragonBones;

namespace {

// A missing link prints as "-", so a bone without a parent still has its parent= field and the
// line keeps its shape.
std::string nameOf(const BoneData* bone) { return bone != nullptr ? bone->name : "-"; }
std::string nameOf(const SlotData* slot) { return slot != nullptr ? slot->name : "-"; }

// Starts with a space and ends without a newline, because it is appended in the middle of a line
// that the caller finishes.
void dump(std::ostream& out, const Transform& t) {
    out << " t(" << t.x << "," << t.y << "," << t.rotation << "," << t.skew << "," << t.scaleX << "," << t.scaleY
        << ")";
}

// The indent is fixed at four spaces, so an action nested under a display starts further left than
// the display's own line, which has six.
void dump(std::ostream& out, const ActionData& action) {
    out << "    action " << int(action.type) << " " << action.name << " bone=" << nameOf(action.bone)
        << " slot=" << nameOf(action.slot);
    // The three labels are written even when their lists are empty, which tells an action with
    // empty data from one with no data at all.
    if (action.data != nullptr) {
        out << " ints";
        for (int v : action.data->ints) out << " " << v;
        out << " floats";
        for (float v : action.data->floats) out << " " << v;
        out << " strings";
        for (const auto& v : action.data->strings) out << " " << v;
    }
    out << "\n";
}

// A null display is a valid entry in a slot's list. It gets its own line so that the position of
// the displays after it can still be counted.
void dump(std::ostream& out, const DisplayData* display) {
    if (display == nullptr) {
        out << "      (none)\n";
        return;
    }
    out << "      display " << int(display->type) << " " << display->name << " path=" << display->path;
    dump(out, display->transform);
    // The line is still open here, so each case has to end it. The type tag alone decides the
    // cast, so it must agree with the object's real class.
    switch (display->type) {
        case DisplayType::Image: {
            const auto* image = static_cast<const ImageDisplayData*>(display);
            out << " pivot(" << image->pivot.x << "," << image->pivot.y << ")\n";
            break;
        }
        case DisplayType::Armature: {
            const auto* armature = static_cast<const ArmatureDisplayData*>(display);
            out << " inheritAnimation=" << armature->inheritAnimation << "\n";
            // These follow the newline above because dump writes a whole line for each action.
            for (const ActionData* action : armature->actions) dump(out, *action);
            break;
        }
        case DisplayType::Mesh: {
            const auto& vertices = static_cast<const MeshDisplayData*>(display)->vertices;
            out << " offset=" << vertices.offset << " inheritDeform=" << vertices.inheritDeform;
            // An unweighted mesh leaves these fields out. A weighted one reads, for example,
            // "weight@12 pairs=6 bones root arm".
            if (vertices.weight != nullptr) {
                out << " weight@" << vertices.weight->offset << " pairs=" << vertices.weight->count << " bones";
                for (const BoneData* bone : vertices.weight->bones) out << " " << nameOf(bone);
            }
            out << "\n";
            break;
        }
        // Whatever is not an image, armature or mesh is taken to be a bounding box with its
        // boundingBox set. A new display type needs its own case above, or it would be cast to the
        // wrong class here.
        default: {
            const BoundingBoxData* box = static_cast<const BoundingBoxDisplayData*>(display)->boundingBox;
            out << " box " << int(box->type) << " " << box->width << "x" << box->height << " color=" << box->color;
            if (box->type == BoundingBoxType::Polygon) {
                for (float v : static_cast<const PolygonBoundingBoxData*>(box)->vertices) out << " " << v;
            }
            out << "\n";
        }
    }
}

// The name is empty for the action and zOrder timelines, which leaves two spaces before "type=".
// The offsets are printed raw, so a shift in the layout of the flat arrays shows up although their
// contents are not printed.
void dump(std::ostream& out, const char* kind, const std::string& name, const TimelineData& timeline) {
    out << "    timeline " << kind << " " << name << " type=" << int(timeline.type) << " @" << timeline.offset
        << " indices@" << timeline.frameIndicesOffset << "\n";
}

} // namespace

std::string dumpData(const DragonBonesData& data) {
    std::ostringstream out;
    // Six significant digits turn 1234.567 into 1234.57, so differences beyond the sixth digit do
    // not appear in the text.
    out.precision(6);
    out << "data " << data.name << " version=" << data.version << " frameRate=" << data.frameRate
        << " frameIndices=" << data.frameIndices.size() << "\n";
    for (const auto& named : data.armatures) {
        const ArmatureData& a = *named.second;
        out << "armature " << a.name << " type=" << int(a.type) << " frameRate=" << a.frameRate << " scale=" << a.scale
            << " aabb(" << a.aabb.x << "," << a.aabb.y << "," << a.aabb.width << "," << a.aabb.height << ")\n";
        if (a.canvas != nullptr) {
            out << "  canvas " << a.canvas->hasBackground << " " << a.canvas->color << " " << a.canvas->aabb.width
                << "x" << a.canvas->aabb.height << "\n";
        }
        // Walking the sorted list makes the sort order itself part of the output.
        for (const BoneData* bone : a.sortedBones) {
            // The four inherit flags run together as digits in the order translation, rotation,
            // scale, reflection: 1101 means that only scale is not inherited.
            out << "  bone " << bone->name << " parent=" << nameOf(bone->parent) << " length=" << bone->length
                << " inherit=" << bone->inheritTranslation << bone->inheritRotation << bone->inheritScale
                << bone->inheritReflection;
            dump(out, bone->transform);
            out << "\n";
        }
        for (const ConstraintData* constraint : a.sortedConstraints) {
            // The cast is unchecked, so each constraint in the list has to be an IK constraint.
            const auto* ik = static_cast<const IKConstraintData*>(constraint);
            out << "  ik " << ik->name << " order=" << ik->order << " target=" << nameOf(ik->target)
                << " root=" << nameOf(ik->root) << " bone=" << nameOf(ik->bone) << " bend=" << ik->bendPositive
                << " weight=" << ik->weight << "\n";
        }
        for (const SlotData* slot : a.sortedSlots) {
            // The colour pointer must be set. Further down it is compared by address, so a slot
            // with its own colour equal to the default one does not print " shared".
            const ColorTransform& c = *slot->color;
            out << "  slot " << slot->name << " parent=" << nameOf(slot->parent) << " display=" << slot->displayIndex
                << " z=" << slot->zOrder << " blend=" << int(slot->blendMode) << " color(" << c.alphaMultiplier << ","
                << c.redMultiplier << "," << c.greenMultiplier << "," << c.blueMultiplier << "," << c.alphaOffset << ","
                << c.redOffset << "," << c.greenOffset << "," << c.blueOffset << ")"
                << (slot->color == SlotData::getDefaultColor() ? " shared" : "") << "\n";
        }
        for (const auto& skin : a.skins) {
            // The name is the map key, and the default skin is recognised by address, not by name.
            out << "  skin " << skin.first << (skin.second == a.defaultSkin ? " default" : "") << "\n";
            for (const auto& slot : skin.second->displays) {
                out << "    slot " << slot.first << "\n";
                for (const DisplayData* display : slot.second) dump(out, display);
            }
        }
        // Both action headings are written even with nothing under them, so an action that moves
        // from one list to the other is visible.
        out << "  actions\n";
        for (const ActionData* action : a.actions) dump(out, *action);
        out << "  default actions\n";
        for (const ActionData* action : a.defaultActions) dump(out, *action);
        // The name list sets the order, and an animation missing from it is not printed. A listed
        // name without an entry makes at() throw.
        for (const std::string& name : a.animationNames) {
            const AnimationData& an = *a.animations.at(name);
            out << "  animation " << an.name << (&an == a.defaultAnimation ? " default" : "")
                << " frames=" << an.frameCount << " plays=" << an.playTimes << " duration=" << an.duration
                << " fadeIn=" << an.fadeInTime << " scale=" << an.scale << " offsets=" << an.frameIntOffset << ","
                << an.frameFloatOffset << "," << an.frameOffset << "\n";
            if (an.actionTimeline != nullptr) dump(out, "action", "", *an.actionTimeline);
            if (an.zOrderTimeline != nullptr) dump(out, "zOrder", "", *an.zOrderTimeline);
            // Holding pointers to the three maps lets one loop print them all without copying any
            // of them.
            const std::pair<const char*, const std::map<std::string, std::vector<TimelineData*>>*> maps[] = {
                {"bone", &an.boneTimelines}, {"slot", &an.slotTimelines}, {"constraint", &an.constraintTimelines}};
            for (const auto& map : maps) {
                for (const auto& entry : *map.second) {
                    for (const TimelineData* timeline : entry.second) dump(out, map.first, entry.first, *timeline);
                }
            }
        }
    }
    return out.str();
}

// The stream keeps its default precision, which is also six digits, so floats look the same as in
// dumpData.
std::string dumpAtlas(const TextureAtlasData& atlas) {
    std::ostringstream out;
    out << "atlas " << atlas.name << " image=" << atlas.imagePath << " " << atlas.width << "x" << atlas.height
        << " scale=" << atlas.scale << " format=" << int(atlas.format) << "\n";
    for (const auto& entry : atlas.textures) {
        const TextureData& t = *entry.second;
        out << "  region " << t.name << " (" << t.region.x << "," << t.region.y << "," << t.region.width << ","
            << t.region.height << ") rotated=" << t.rotated;
        // The frame is optional, and a region without one simply ends its line here.
        if (t.frame != nullptr) {
            out << " frame(" << t.frame->x << "," << t.frame->y << "," << t.frame->width << "," << t.frame->height
                << ")";
        }
        out << "\n";
    }
    return out.str();
}

} // namespace dbtest
