// The probe's game script: a behaviour whose Update wrongly takes a parameter.
using ZorvaEngine;

public class ProbeBehaviour : MonoBehaviour
{
    void Start() { }
    void Update(int frame) { }
}
