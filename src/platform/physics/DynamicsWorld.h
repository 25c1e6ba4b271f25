#pragma once
// The Bullet world the physics service steps: Bullet's discrete dynamics world, whose constraint
// solve hands the solver the same bodies, joints and contact manifolds with points, in the same order
// and the same batches, as Bullet's own island pass, for less work (see solveConstraints), and which
// leaves out the continuous-collision look ahead while no body asks for it.
#include <btBulletDynamicsCommon.h>

#include <vector>

namespace fr::phys {

class DynamicsWorld : public btDiscreteDynamicsWorld {
  public:
    DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                  btCollisionConfiguration* config);

    void solveConstraints(btContactSolverInfo& info) override;

    /// Step through Bullet's own passes instead (what tests compare these with).
    bool bulletsOwn = false;

  protected:
    void createPredictiveContacts(btScalar dt) override;

  private:
    struct Keyed {
        int island;
        int index; ///< in `manifolds_` as gathered
    };
    void BuildIslands();
    void ProcessIslands(const btContactSolverInfo& info);
    void SolveIsland(btCollisionObject** bodies, int numBodies, int firstManifold, int numManifolds,
                     int island, const btContactSolverInfo& info);
    void SolveBatch(const btContactSolverInfo& info);
    /// Hands a group to the solver, without the manifolds it has nothing to do with.
    void Solve(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
               btTypedConstraint** joints, int numJoints, const btContactSolverInfo& info);

    std::vector<btPersistentManifold*> manifolds_; ///< the islands' manifolds, in dispatcher order
    std::vector<int> keys_;                        ///< the island of each, beside it
    std::vector<int> orderKeys_;                   ///< `keys_` when `order_` was worked out
    btAlignedObjectArray<Keyed> order_;            ///< the manifolds in island order
    std::vector<btPersistentManifold*> sorted_;    ///< the manifolds of `order_`
    btAlignedObjectArray<btCollisionObject*> islandBodies_;
    // The batch handed to the solver when it fills (as Bullet gathers small islands).
    btAlignedObjectArray<btCollisionObject*> batchBodies_;
    int batchRunBegin_ = 0, batchRunCount_ = 0; ///< its manifolds as one run of `sorted_`, or
    btAlignedObjectArray<btPersistentManifold*> batchManifolds_; ///< copied out where runs did not meet
    btAlignedObjectArray<btTypedConstraint*> batchConstraints_;
    btAlignedObjectArray<btPersistentManifold*> responding_; ///< the manifolds a group hands the solver
};

} // namespace fr::phys
