using System.Collections.Generic;
using ZorvaEngine;

// Stand-ins for the game's enemy characters and the wave spawner until they
// land: only what the game controller reads of them. Each goes when its real
// class arrives.

public class EntityBase
{
    public string name;
    public GameObject model;
    public ValueRamp slowRamp;
    public int hitGate = 10;
    public float maxHealth = 7f;
    public float health = 7f;
    public bool finished;
    public bool appeared;
    public bool armoured;
    public int state = 1;

    public EntityBase(string name)
    {
        this.name = name;
    }

    public virtual void TakeDamage(float amount)
    {
        health -= amount;
    }
}

public class WaveSpawner
{
    // The spawner that reads an entry is not built yet: nothing is spawned.
    public virtual void LoadWave(string entry, GameObject prefabA, GameObject prefabB, GameObject spawnRoot,
                                 List<EntityBase> entities)
    {
        Debug.Log("The wave \"" + entry + "\" is not spawned: there is no wave spawner yet");
    }
}
