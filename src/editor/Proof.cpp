#include "editor/Proof.h"

namespace rs::editor {

std::vector<LayoutProblem> LayoutProblems(const Json&) {
    return {};
}

struct Prover::Impl {
    ProofResult result;
};

Prover::Prover() : impl_(std::make_unique<Impl>()) {}
Prover::~Prover() = default;
void Prover::Start(const Json&) {
    impl_->result = ProofResult{};
}
void Prover::Cancel() {
    impl_->result = ProofResult{};
}
void Prover::Poll(double) {}
const ProofResult& Prover::Result() const {
    return impl_->result;
}

void StoreProof(Json&, const ProofResult&) {}

} // namespace rs::editor
