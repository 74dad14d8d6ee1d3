#include "engine/core/Registry.h"

#include "engine/core/Content.h"

namespace rs {

void ThrowFieldError(const LoadContext& ctx, const std::string& field, const std::string& problem) {
    throw ContentError(ctx.where() + ": field \"" + field + "\": " + problem);
}

void FieldCodec<int>::Load(const Json& j, int& v, LoadContext& ctx, const std::string& f) {
    if (!j.is_number_integer()) {
        if (j.is_number_float() &&
            j.get<double>() == static_cast<double>(static_cast<int>(j.get<double>()))) {
            v = static_cast<int>(j.get<double>());
            return;
        }
        ThrowFieldError(ctx, f, "expected a whole number");
    }
    v = j.get<int>();
}
void FieldCodec<float>::Load(const Json& j, float& v, LoadContext& ctx, const std::string& f) {
    if (!j.is_number()) ThrowFieldError(ctx, f, "expected a number");
    v = j.get<float>();
}
void FieldCodec<double>::Load(const Json& j, double& v, LoadContext& ctx, const std::string& f) {
    if (!j.is_number()) ThrowFieldError(ctx, f, "expected a number");
    v = j.get<double>();
}
void FieldCodec<bool>::Load(const Json& j, bool& v, LoadContext& ctx, const std::string& f) {
    if (!j.is_boolean()) ThrowFieldError(ctx, f, "expected true or false");
    v = j.get<bool>();
}
void FieldCodec<std::string>::Load(const Json& j, std::string& v, LoadContext& ctx, const std::string& f) {
    if (!j.is_string()) ThrowFieldError(ctx, f, "expected a string");
    v = j.get<std::string>();
}
static void LoadFloats(const Json& j, float* out, std::size_t n, LoadContext& ctx, const std::string& f,
                       std::size_t minN) {
    if (!j.is_array() || j.size() < minN || j.size() > n)
        ThrowFieldError(ctx, f,
                        "expected a list of " + std::to_string(minN) +
                            (minN == n ? "" : " to " + std::to_string(n)) + " numbers");
    for (std::size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) ThrowFieldError(ctx, f, "expected numbers");
        out[i] = j[i].get<float>();
    }
}
void FieldCodec<Vec2>::Load(const Json& j, Vec2& v, LoadContext& ctx, const std::string& f) {
    float a[2] = {0, 0};
    LoadFloats(j, a, 2, ctx, f, 2);
    v = {a[0], a[1]};
}
void FieldCodec<Vec3>::Load(const Json& j, Vec3& v, LoadContext& ctx, const std::string& f) {
    float a[3] = {0, 0, 0};
    LoadFloats(j, a, 3, ctx, f, 2);
    v = {a[0], a[1], a[2]};
}
void FieldCodec<Ref<Object>>::Load(const Json& j, Ref<Object>& v, LoadContext& ctx, const std::string& f) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    if (!j.is_string() || j.get<std::string>().empty() || j.get<std::string>()[0] != '@')
        ThrowFieldError(ctx, f, "expected an object reference \"@id\"");
    const std::string id = j.get<std::string>().substr(1);
    Object* o = ctx.ResolveObject(id);
    if (!o) ThrowFieldError(ctx, f, "dangling reference \"@" + id + "\": no object with that id");
    v = o;
}
Json FieldCodec<Ref<Object>>::Save(const Ref<Object>& v) {
    return v ? Json("@" + v->name) : Json(nullptr);
}

void FieldCodec<Template>::Load(const Json& j, Template& v, LoadContext& ctx, const std::string& f) {
    if (j.is_null()) {
        v = Template();
        return;
    }
    if (!j.is_string()) ThrowFieldError(ctx, f, "expected a template path such as \"templates/arrow\"");
    try {
        v = ctx.ResolveTemplate(j.get<std::string>());
    } catch (const ContentError& e) {
        ThrowFieldError(ctx, f, e.what());
    }
}
Json FieldCodec<Template>::Save(const Template& v) {
    return v ? Json(v.path()) : Json(nullptr);
}

void LoadFields(void* self, const std::vector<FieldInfo>& fields, const Json& obj, LoadContext& ctx,
                const std::string& prefix, const char* skipKey) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (skipKey && it.key() == skipKey) continue;
        const FieldInfo* found = nullptr;
        for (auto& f : fields)
            if (f.name == it.key()) {
                found = &f;
                break;
            }
        if (!found) ThrowFieldError(ctx, prefix + it.key(), "unknown field");
        found->load(self, it.value(), ctx, prefix + it.key());
    }
}

Json SaveFields(const void* self, const std::vector<FieldInfo>& fields) {
    Json o = Json::object();
    for (auto& f : fields)
        o[f.name] = f.save(self);
    return o;
}

const FieldInfo* ComponentType::FindField(const std::string& n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

ComponentRegistry& ComponentRegistry::Get() {
    static ComponentRegistry registry;
    return registry;
}

void ComponentRegistry::Add(ComponentType t) {
    auto p = std::make_unique<ComponentType>(std::move(t));
    byType_[p->typeIndex] = p.get();
    types_[p->name] = std::move(p);
}

const ComponentType* ComponentRegistry::Find(const std::string& name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : it->second.get();
}

const ComponentType* ComponentRegistry::Find(std::type_index t) const {
    auto it = byType_.find(t);
    return it == byType_.end() ? nullptr : it->second;
}

std::vector<const ComponentType*> ComponentRegistry::All() const {
    std::vector<const ComponentType*> out;
    for (auto& [n, t] : types_)
        out.push_back(t.get());
    return out;
}

std::unique_ptr<Component> ComponentRegistry::Create(const ComponentType& t) const {
    auto c = t.create();
    c->type_ = &t;
    return c;
}

const std::function<void(Component&)>* ComponentRegistry::FindAction(const std::string& typeName,
                                                                     const std::string& action) {
    const ComponentType* t = Get().Find(typeName);
    if (!t) return nullptr;
    auto it = t->actions.find(action);
    return it == t->actions.end() ? nullptr : &it->second;
}

} // namespace rs
