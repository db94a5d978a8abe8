#include "dispatch/dispatcher.hpp"

#include <future>
#include <memory>

#include "db/store.hpp"
#include "dispatch/task_pool.hpp"

namespace pos::dispatch {

void register_all_families(Registry& r);  // generated from the families present in the build

AnswerText reply_text(const Answer& a) {
    if (!a) return fail(a.error());
    return dump_compact(*a);
}

const Registry& registry() {
    static const Registry r = [] {
        Registry reg;
        register_all_families(reg);
        return reg;
    }();
    return r;
}

namespace {
AnswerText answer_text(const Entry& e, const Call& call) {
    return e.written ? e.written(call) : reply_text(e.run(call));
}
}  // namespace

bool dispatch_command(Call call, Responder respond) {
    const Entry* e = registry().find(call.name);
    if (!e) return false;
    // A damaged, foreign or too-new store answers its one text to everything but the backup
    // list and the restore that can replace it.
    if (!e->serves_unsound_store) {
        if (auto refused = db::store_refusal()) {
            respond(fail(*refused));
            return true;
        }
    }
    if (e->runs == Runs::in_place) {
        respond(answer_text(*e, call));
        return true;
    }
    task_pool().post([e, call = std::move(call), respond = std::move(respond)]() mutable {
        respond(answer_text(*e, call));
    });
    return true;
}

AnswerText dispatch_blocking(Call call) {
    std::string name = call.name;
    auto promise = std::make_shared<std::promise<AnswerText>>();
    auto future = promise->get_future();
    if (!dispatch_command(std::move(call),
                          [promise](AnswerText a) { promise->set_value(std::move(a)); }))
        return fail(not_found(name));
    return future.get();
}

}  // namespace pos::dispatch
